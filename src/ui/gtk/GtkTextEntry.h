// The one real text field of a skinned window (the install folder box): a
// GtkEntry laid over the owner-drawn area at a client rectangle, with a thin
// border and the skin's font, looking like a plain edit box rather than a
// themed GTK entry. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "ui/CommonRect.h"
#include "ui/FontSpec.h"

class GtkTextEntry {
public:
    // Places the entry inside fixed (borrowed; it owns the entry widget).
    GtkTextEntry(GtkFixed* fixed, const CommonRect& rect, const FontSpec& font, const std::string& text);
    GtkTextEntry(const GtkTextEntry&) = delete;
    GtkTextEntry& operator=(const GtkTextEntry&) = delete;

    void SetText(const std::string& text);
    std::string GetText() const;
    void Show(bool visible);
    GtkWidget* Widget() const { return entry_; }

private:
    GtkWidget* entry_ = nullptr;  // owned by the fixed container
};
