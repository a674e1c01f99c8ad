// The ATK objects behind a skinned window's drawn controls: a drawing area
// whose accessible lists them as its children, and one accessible object per
// control with the component (extents, focus), action and, for the progress
// figure, value interfaces. They hold no state of their own: every question
// goes to the window's AccessibleWindow, which reads the dialog's
// description. Main thread only, like all of GTK.
#pragma once

#include <gtk/gtk.h>

class AccessibleWindow;

// A drawing area whose accessible object asks adapter for its children
// (borrowed; it outlives the widget).
GtkWidget* NewAccessibleCanvas(AccessibleWindow* adapter);

// A control's accessible object, child of parent: a new reference. With
// progress the object also has the value interface.
AtkObject* NewControlAccessible(AccessibleWindow* adapter, int key, AtkObject* parent, bool progress);
// Cuts the object from its adapter: from now on it reports itself defunct.
void DetachControlAccessible(AtkObject* object);
