// The window icon from the resource table: a PNG of type "icon" by number.
#pragma once

#include <gtk/gtk.h>

// Sets window's icon from the picture; false (logged, icon unchanged) when
// the table has no such picture or it cannot be decoded.
bool SetWindowIconFromResource(GtkWindow* window, int resourceId);
