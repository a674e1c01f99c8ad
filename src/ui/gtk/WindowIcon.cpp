/*
 * Looks up an icon resource by number and feeds its bytes through a pixbuf loader. It sets the
 * decoded picture as the window's icon, or logs and returns false when the entry is missing or
 * does not decode.
 */
#include "ui/gtk/WindowIcon.h"

#include "app/log/ILog.h"
#include "platform/ResourceTable.h"

bool SetWindowIconFromResource(GtkWindow* window, int resourceId) {
    const platform::ResourceEntry* entry = platform::FindResourceEntry("icon", resourceId);
    if (entry == nullptr) {
        LogPrintf("GtkWindowHost: no icon resource %d\n", resourceId);
        return false;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, entry->data, entry->size, &error) != FALSE;
    // Closing also finishes a picture whose bytes all arrived; after a failed
    // write it only releases the loader.
    ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) != FALSE && ok;
    // The pixbuf belongs to the loader, and gtk_window_set_icon takes its own reference, so the
    // icon stays valid after the loader is unreffed.
    GdkPixbuf* icon = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (icon != nullptr) {
        gtk_window_set_icon(window, icon);
    } else {
        LogPrintf("GtkWindowHost: icon resource %d is not a picture: %s\n", resourceId,
                  error != nullptr ? error->message : "no image");
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    g_object_unref(loader);
    return icon != nullptr;
}
