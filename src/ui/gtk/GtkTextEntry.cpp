#include "ui/gtk/GtkTextEntry.h"

#include <cstdio>

#include "ui/FontFaces.h"

namespace {

// CSS wants each family of a list quoted on its own.
std::string CssFamilies(const std::string& pangoList) {
    std::string out;
    std::size_t start = 0;
    while (start <= pangoList.size()) {
        std::size_t end = pangoList.find(',', start);
        if (end == std::string::npos) {
            end = pangoList.size();
        }
        std::string name = pangoList.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty() && name.find('"') == std::string::npos) {
            out += (out.empty() ? "\"" : ", \"") + name + "\"";
        }
        start = end + 1;
    }
    return out.empty() ? "sans-serif" : out;
}

// The theme's entry is taller than the 26-pixel box and rounded; this keeps
// the box at its rectangle with a one-pixel frame and the text inset by 4
// pixels from the left and 1 from the top, as the skin expects.
std::string EntryCss(const FontSpec& font) {
    const int pixels = font.height < 0 ? -font.height : (font.height > 0 ? font.height : 14);
    char css[768];
    std::snprintf(css, sizeof css,
                  "entry { min-height: 0; padding: 1px 4px 0 4px; margin: 0; border: 1px solid #7a7a7a;"
                  " border-radius: 0; box-shadow: none; background: #ffffff; color: #000000;"
                  " font-family: %s; font-size: %dpx; font-weight: %d; }",
                  CssFamilies(FontFaces::FamilyFor(font.face)).c_str(), pixels, font.weight);
    return css;
}

}  // namespace

GtkTextEntry::GtkTextEntry(GtkFixed* fixed, const CommonRect& rect, const FontSpec& font, const std::string& text) {
    entry_ = gtk_entry_new();
    gtk_entry_set_has_frame(GTK_ENTRY(entry_), TRUE);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, EntryCss(font).c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(entry_), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_widget_set_size_request(entry_, rect.Width(), rect.Height());
    // The width request alone does not narrow an entry: its natural width is
    // a number of characters.
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 1);
    gtk_entry_set_text(GTK_ENTRY(entry_), text.c_str());
    gtk_fixed_put(fixed, entry_, rect.Left(), rect.Top());
    gtk_widget_show(entry_);
}

void GtkTextEntry::SetText(const std::string& text) { gtk_entry_set_text(GTK_ENTRY(entry_), text.c_str()); }

std::string GtkTextEntry::GetText() const {
    const char* t = gtk_entry_get_text(GTK_ENTRY(entry_));
    return t != nullptr ? t : "";
}

void GtkTextEntry::Show(bool visible) { gtk_widget_set_visible(entry_, visible); }
