/*
 * Defines the GObject types behind a skinned window's accessibility. A drawing-area canvas gets
 * its own accessible, a panel whose children come from an AccessibleWindow adapter stored on the
 * widget. Each control accessible holds only the adapter and a key, and looks its node up again on
 * every query. A progress subtype adds AtkValue over a fixed 0 to 100 range. After
 * DetachControlAccessible a control answers with empty values, -1 or zero extents, and its state
 * set holds DEFUNCT.
 */
#include "ui/gtk/AccessibleObjects.h"

#include <gtk/gtk-a11y.h>

#include "ui/gtk/AccessibleWindow.h"

namespace {

// The widget data key under which NewAccessibleCanvas stores the adapter and CanvasAdapter finds
// it.
const char* const kAdapterKey = "mss-accessible-window";

AccessibleWindow* CanvasAdapter(AtkObject* canvas) {
    // Goes from the accessible to its widget and then to the widget's data; null when there is no
    // widget or no adapter on it.
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(canvas));
    return widget != nullptr ? static_cast<AccessibleWindow*>(g_object_get_data(G_OBJECT(widget), kAdapterKey))
                             : nullptr;
}

}  // namespace

// --- the canvas: a drawing area with an accessible of its own type ---

struct MssCanvas {
    GtkDrawingArea parent;
};
struct MssCanvasClass {
    GtkDrawingAreaClass parentClass;
};
struct MssCanvasAccessible {
    GtkWidgetAccessible parent;
};
struct MssCanvasAccessibleClass {
    GtkWidgetAccessibleClass parentClass;
};

// These macros define the get_type functions and the parent_class pointers that the class_init and
// initialize functions below use.
G_DEFINE_TYPE(MssCanvasAccessible, mss_canvas_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)
G_DEFINE_TYPE(MssCanvas, mss_canvas, GTK_TYPE_DRAWING_AREA)

static void mss_canvas_accessible_initialize(AtkObject* object, gpointer data) {
    // Chains up first so the widget accessible sets itself up before the role is overwritten.
    ATK_OBJECT_CLASS(mss_canvas_accessible_parent_class)->initialize(object, data);
    // A plain container: the window's controls are its children.
    atk_object_set_role(object, ATK_ROLE_PANEL);
}

static gint mss_canvas_accessible_get_n_children(AtkObject* object) {
    AccessibleWindow* adapter = CanvasAdapter(object);
    return adapter != nullptr ? adapter->ChildCount() : 0;
}

static AtkObject* mss_canvas_accessible_ref_child(AtkObject* object, gint index) {
    AccessibleWindow* adapter = CanvasAdapter(object);
    AtkObject* child = adapter != nullptr ? adapter->Child(index) : nullptr;
    // ref_child hands out a new reference, so one is added on top of the reference the adapter
    // keeps.
    return child != nullptr ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

static void mss_canvas_accessible_class_init(MssCanvasAccessibleClass* klass) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = mss_canvas_accessible_initialize;
    atk->get_n_children = mss_canvas_accessible_get_n_children;
    atk->ref_child = mss_canvas_accessible_ref_child;
}

static void mss_canvas_accessible_init(MssCanvasAccessible*) {}

static void mss_canvas_class_init(MssCanvasClass* klass) {
    // Makes GTK create an MssCanvasAccessible, with the child functions above, as this widget's
    // accessible.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), mss_canvas_accessible_get_type());
}

static void mss_canvas_init(MssCanvas*) {}

GtkWidget* NewAccessibleCanvas(AccessibleWindow* adapter) {
    GtkWidget* widget = GTK_WIDGET(g_object_new(mss_canvas_get_type(), nullptr));
    // Stored without a destroy function, so the widget never frees the adapter.
    g_object_set_data(G_OBJECT(widget), kAdapterKey, adapter);
    return widget;
}

// --- one drawn control ---

struct MssControlAccessible {
    AtkObject parent;
    AccessibleWindow* adapter;  // borrowed; null once detached
    // The node key passed to the adapter on every query; the object keeps no copy of the node.
    int key;
};
struct MssControlAccessibleClass {
    AtkObjectClass parentClass;
};
struct MssProgressAccessible {
    MssControlAccessible parent;
};
struct MssProgressAccessibleClass {
    MssControlAccessibleClass parentClass;
};

// Declared ahead because the type definitions below name them as interface initialisers.
static void mss_control_component_init(AtkComponentIface* iface);
static void mss_control_action_init(AtkActionIface* iface);
static void mss_progress_value_init(AtkValueIface* iface);

G_DEFINE_TYPE_WITH_CODE(MssControlAccessible, mss_control_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, mss_control_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, mss_control_action_init))
G_DEFINE_TYPE_WITH_CODE(MssProgressAccessible, mss_progress_accessible, mss_control_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, mss_progress_value_init))

namespace {

// Works for progress objects as well, since each instance struct starts with its parent's, down to
// AtkObject.
MssControlAccessible* Control(gpointer object) { return reinterpret_cast<MssControlAccessible*>(object); }

// The node the object stands for; null once detached or gone from the page.
const AccessibleNode* NodeOf(gpointer object) {
    MssControlAccessible* self = Control(object);
    return self->adapter != nullptr ? self->adapter->Node(self->key) : nullptr;
}

}  // namespace

// An empty string rather than null when detached or when the key is no longer described.
static const gchar* mss_control_get_name(AtkObject* object) {
    const AccessibleNode* node = NodeOf(object);
    return node != nullptr ? node->name.c_str() : "";
}

static const gchar* mss_control_get_description(AtkObject* object) {
    const AccessibleNode* node = NodeOf(object);
    return node != nullptr ? node->description.c_str() : "";
}

// -1 once detached or when the adapter no longer lists the key.
static gint mss_control_get_index_in_parent(AtkObject* object) {
    MssControlAccessible* self = Control(object);
    return self->adapter != nullptr ? self->adapter->IndexOf(self->key) : -1;
}

static AtkStateSet* mss_control_ref_state_set(AtkObject* object) {
    // Starts from the base class's set so its states are kept; an object without a node only gains
    // DEFUNCT.
    AtkStateSet* set = ATK_OBJECT_CLASS(mss_control_accessible_parent_class)->ref_state_set(object);
    const AccessibleNode* node = NodeOf(object);
    if (node == nullptr) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    AccessibleWindow::AddStates(*node, set);
    return set;
}

static void mss_control_accessible_class_init(MssControlAccessibleClass* klass) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = mss_control_get_name;
    atk->get_description = mss_control_get_description;
    atk->get_index_in_parent = mss_control_get_index_in_parent;
    atk->ref_state_set = mss_control_ref_state_set;
}

static void mss_control_accessible_init(MssControlAccessible* self) {
    self->adapter = nullptr;
    self->key = 0;
}

static void mss_control_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                                    AtkCoordType coords) {
    MssControlAccessible* self = Control(component);
    *x = *y = *width = *height = 0;
    // The outputs were zeroed above, so a detached object reports an empty box at 0, 0.
    if (self->adapter != nullptr) {
        self->adapter->Extents(self->key, coords, *x, *y, *width, *height);
    }
}

static gboolean mss_control_grab_focus(AtkComponent* component) {
    MssControlAccessible* self = Control(component);
    // Fails without asking the adapter once detached.
    return self->adapter != nullptr && self->adapter->GrabFocus(self->key) ? TRUE : FALSE;
}

static void mss_control_component_init(AtkComponentIface* iface) {
    iface->get_extents = mss_control_get_extents;
    iface->grab_focus = mss_control_grab_focus;
}

static gint mss_control_get_n_actions(AtkAction* action) {
    const AccessibleNode* node = NodeOf(action);
    // One action when the node's role acts, none otherwise; the name lookup applies the same test,
    // so index 0 is the only valid one.
    return node != nullptr && AccessibleRoleActs(node->role) ? 1 : 0;
}

static const gchar* mss_control_get_action_name(AtkAction* action, gint index) {
    const AccessibleNode* node = NodeOf(action);
    return node != nullptr && index == 0 && AccessibleRoleActs(node->role) ? AccessibleActionName(node->role)
                                                                           : nullptr;
}

static gboolean mss_control_do_action(AtkAction* action, gint index) {
    MssControlAccessible* self = Control(action);
    const AccessibleNode* node = NodeOf(action);
    // A disabled or hidden control refuses the action even though get_n_actions still reports one.
    if (node == nullptr || index != 0 || !AccessibleRoleActs(node->role) || !node->enabled || !node->visible) {
        return FALSE;
    }
    // A found node implies a non-null adapter here. TRUE is returned as soon as ActLater returns;
    // the call passes no result back.
    self->adapter->ActLater(self->key);
    return TRUE;
}

static void mss_control_action_init(AtkActionIface* iface) {
    iface->get_n_actions = mss_control_get_n_actions;
    iface->get_name = mss_control_get_action_name;
    iface->do_action = mss_control_do_action;
}

// --- the progress figure ---

static void mss_progress_accessible_class_init(MssProgressAccessibleClass*) {}
static void mss_progress_accessible_init(MssProgressAccessible*) {}

// 0 for a detached object, the bottom of the range.
static double ProgressValue(AtkValue* value) {
    const AccessibleNode* node = NodeOf(value);
    return node != nullptr ? node->value : 0.0;
}

static void mss_progress_get_current_value(AtkValue* value, GValue* out) {
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, ProgressValue(value));
}

// The range is fixed at 0 to 100 whatever the node holds.
static void mss_progress_get_maximum_value(AtkValue*, GValue* out) {
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, 100.0);
}

static void mss_progress_get_minimum_value(AtkValue*, GValue* out) {
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, 0.0);
}

static void mss_progress_get_value_and_text(AtkValue* value, gdouble* current, gchar** text) {
    *current = ProgressValue(value);
    // When text is asked for it is a g_strdup copy the caller frees: the node's description, or
    // empty when detached.
    if (text != nullptr) {
        const AccessibleNode* node = NodeOf(value);
        *text = g_strdup(node != nullptr ? node->description.c_str() : "");
    }
}

// A new range on every call, owned by the caller.
static AtkRange* mss_progress_get_range(AtkValue*) { return atk_range_new(0.0, 100.0, nullptr); }

static void mss_progress_value_init(AtkValueIface* iface) {
    iface->get_current_value = mss_progress_get_current_value;
    iface->get_maximum_value = mss_progress_get_maximum_value;
    iface->get_minimum_value = mss_progress_get_minimum_value;
    iface->get_value_and_text = mss_progress_get_value_and_text;
    iface->get_range = mss_progress_get_range;
}

AtkObject* NewControlAccessible(AccessibleWindow* adapter, int key, AtkObject* parent, bool progress) {
    // The type is fixed at creation, so a node that becomes or stops being a progress bar needs a
    // new object, which AccessibleChildList makes.
    GType type = progress ? mss_progress_accessible_get_type() : mss_control_accessible_get_type();
    AtkObject* object = ATK_OBJECT(g_object_new(type, nullptr));
    Control(object)->adapter = adapter;
    Control(object)->key = key;
    // Links the object to the canvas accessible for ATK's upward navigation.
    atk_object_set_parent(object, parent);
    return object;
}

void DetachControlAccessible(AtkObject* object) {
    // Cleared before the notification, so any query the notification triggers already sees a
    // detached object.
    Control(object)->adapter = nullptr;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
}
