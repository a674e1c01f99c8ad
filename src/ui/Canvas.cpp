#include "ui/Canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "ui/FontFaces.h"

namespace {

struct Unref {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t* c) const { cairo_destroy(c); }
    void operator()(PangoContext* c) const { g_object_unref(c); }
    void operator()(PangoLayout* l) const { g_object_unref(l); }
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
    void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

// The part of [from, from + length) that lies in [0, limit).
struct Span {
    int begin;
    int end;
};
Span ClipSpan(int from, int length, int limit) {
    return Span{std::max(from, 0), std::min(from + length, limit)};
}

// Grey antialiasing reads well on the white and coloured skins; metrics are
// not hinted so that a text measures the same wherever it is placed, which
// keeps centred and wrapped layouts stable from frame to frame.
void ApplyFontOptions(PangoContext* context) {
    Owned<cairo_font_options_t> options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options.get());
}

Owned<PangoFontDescription> DescribeFont(const FontSpec& font, int scale) {
    Owned<PangoFontDescription> desc(pango_font_description_new());
    pango_font_description_set_family(desc.get(), FontFaces::FamilyFor(font.face).c_str());
    // A negative height is the character height in pixels. A positive one is a
    // cell height in the skin's terms; taking it as pixels too is close enough
    // for the few places that would use it.
    const int pixels = std::max(1, std::abs(font.height)) * scale;
    pango_font_description_set_absolute_size(desc.get(), static_cast<double>(pixels) * PANGO_SCALE);
    pango_font_description_set_weight(desc.get(), static_cast<PangoWeight>(std::clamp(font.weight, 100, 1000)));
    return desc;
}

// Bottom of the last line that fits wholly within height, at least the first
// line's: an edit control shows no partly visible last line.
int FullLinesHeight(PangoLayout* layout, int height) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int bottom = -1;
    do {
        PangoRectangle line;
        pango_layout_iter_get_line_extents(iter, nullptr, &line);
        const int lineBottom = PANGO_PIXELS(line.y + line.height);
        if (bottom >= 0 && lineBottom > height) {
            break;
        }
        bottom = lineBottom;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return std::min(bottom, height);
}

}  // namespace

Canvas::Canvas(PixelBuffer& target) : target_(target), scale_(std::max(1, target.scale)) {}

std::uint32_t Canvas::PixelAt(int x, int y) const {
    const int px = x * scale_;
    const int py = y * scale_;
    if (px < 0 || py < 0 || px >= target_.width || py >= target_.height) {
        return 0;
    }
    return target_.At(px, py);
}

void Canvas::FillRect(const CommonRect& rect, COLORREF colour) {
    const int s = scale_;
    const Span xs = ClipSpan(rect.Left() * s, rect.Width() * s, target_.width);
    const Span ys = ClipSpan(rect.Top() * s, rect.Height() * s, target_.height);
    if (xs.end <= xs.begin || ys.end <= ys.begin) {
        return;
    }
    const std::uint32_t pixel = ColorToPixel(colour);
    for (int y = ys.begin; y < ys.end; ++y) {
        std::fill(&target_.At(xs.begin, y), &target_.At(xs.begin, y) + (xs.end - xs.begin), pixel);
    }
}

Canvas::Source Canvas::SourceFor(const PixelBuffer& src) const {
    const int own = std::max(1, src.scale);
    if (own == scale_) {
        return Source{&src, 1};
    }
    // The rendering at twice the size serves every even scale.
    if (src.twice != nullptr && own == 1 && scale_ % 2 == 0 && src.twice->scale == 2) {
        return Source{src.twice.get(), scale_ / 2};
    }
    return Source{&src, scale_ % own == 0 ? scale_ / own : 1};
}

void Canvas::Blit(const Source& source, int srcX, int srcY, int width, int height, int dstX, int dstY, bool keyed,
                  std::uint32_t keyPixel) {
    const PixelBuffer& src = *source.picture;
    const int k = source.stretch;
    // Cut the block to what both buffers hold, moving both corners together;
    // a source pixel covers k target pixels each way.
    const auto firstInside = [k](int from) { return from < 0 ? -from * k : 0; };
    const int left = std::max({0, -dstX, firstInside(srcX)});
    const int top = std::max({0, -dstY, firstInside(srcY)});
    const int right = std::min({width, target_.width - dstX, (src.width - srcX) * k});
    const int bottom = std::min({height, target_.height - dstY, (src.height - srcY) * k});
    if (right <= left || bottom <= top) {
        return;
    }
    keyPixel &= 0x00FFFFFFu;
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t* row =
            src.pixels.data() + static_cast<std::size_t>(srcY + y / k) * static_cast<std::size_t>(src.width);
        std::uint32_t* to = &target_.At(dstX + left, dstY + y);
        if (!keyed && k == 1) {
            std::copy(row + srcX + left, row + srcX + right, to);
            continue;
        }
        for (int x = left; x < right; ++x, ++to) {
            const std::uint32_t p = row[srcX + x / k];
            if (!keyed || (p & 0x00FFFFFFu) != keyPixel) {
                *to = p;
            }
        }
    }
}

void Canvas::CopyImage(const PixelBuffer& src, int srcX, int srcY, int width, int height, int dstX, int dstY) {
    const Source source = SourceFor(src);
    const int own = source.picture->scale > 0 ? source.picture->scale : 1;
    const int s = scale_;
    Blit(source, srcX * own, srcY * own, width * s, height * s, dstX * s, dstY * s, false, 0);
}

void Canvas::CopyImageKeyed(const PixelBuffer& src, int dstX, int dstY, std::uint32_t keyPixel) {
    const Source source = SourceFor(src);
    const PixelBuffer& picture = *source.picture;
    Blit(source, 0, 0, picture.width * source.stretch, picture.height * source.stretch, dstX * scale_,
         dstY * scale_, true, keyPixel);
}

int Canvas::DrawText(const std::string& text, CommonRect& rect, std::uint32_t format, COLORREF colour,
                     const FontSpec* font) {
    const bool measureOnly = (format & DT_CALCRECT) != 0;
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    const bool wrap = !singleLine && (format & DT_WORDBREAK) != 0;
    if (text.empty()) {
        if (measureOnly) {
            rect.Set(rect.Left(), rect.Top(), rect.Left(), rect.Top());
        }
        return 0;
    }

    // The refresh thread, the window thread and a message box's repaint thread
    // may all lay out text at once. Pango keeps a font map per thread, but the
    // FreeType faces below it are shared, and a thread-sanitizer run once saw
    // two threads inside the same face. Text is a small part of every frame,
    // so one lock over the layout and the drawing costs nothing noticeable.
    static std::mutex textLock;
    const std::lock_guard<std::mutex> lock(textLock);

    // Measuring needs no pixels of ours; an empty target has none to give.
    const bool scratch = measureOnly || target_.Empty();
    Owned<cairo_surface_t> surface(
        scratch ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)
                : cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target_.pixels.data()),
                                                      CAIRO_FORMAT_RGB24, target_.width, target_.height,
                                                      target_.width * 4));
    Owned<cairo_t> cr(cairo_create(surface.get()));
    Owned<PangoContext> context(pango_cairo_create_context(cr.get()));
    ApplyFontOptions(context.get());
    Owned<PangoLayout> layout(pango_layout_new(context.get()));

    // Laid out in the target's own pixels: at scale 2 with a font twice as
    // large in a rectangle twice as large. Measuring stays at scale 1.
    const int s = measureOnly ? 1 : scale_;
    const CommonRect box(rect.Left() * s, rect.Top() * s, rect.Right() * s, rect.Bottom() * s);
    const FontSpec& spec = font != nullptr ? *font : FontFaces::SystemFont();
    Owned<PangoFontDescription> desc = DescribeFont(spec, s);
    pango_layout_set_font_description(layout.get(), desc.get());
    if (spec.underline) {
        Owned<PangoAttrList> attrs(pango_attr_list_new());
        pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout.get(), attrs.get());
    }
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    pango_layout_set_single_paragraph_mode(layout.get(), singleLine ? TRUE : FALSE);
    const PangoAlignment align = (format & DT_RIGHT) != 0    ? PANGO_ALIGN_RIGHT
                                 : (format & DT_CENTER) != 0 ? PANGO_ALIGN_CENTER
                                                             : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout.get(), align);
    if (wrap) {
        // Words longer than the line are broken too: a long path must not run
        // out of the box.
        pango_layout_set_width(layout.get(), std::max(1, box.Width()) * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }

    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    const int textWidth = logical.width;
    const int textHeight = logical.height;
    if (measureOnly) {
        rect.Set(rect.Left(), rect.Top(), rect.Left() + textWidth, rect.Top() + textHeight);
        return textHeight;
    }
    // The height in design pixels, rounded up.
    const int designHeight = (textHeight + s - 1) / s;
    if (scratch || box.Width() <= 0 || box.Height() <= 0) {
        return designHeight;
    }

    // A wrapped layout already places its lines within the rectangle's width;
    // an unwrapped one is as wide as its widest line and is placed here.
    int x = box.Left();
    if (!wrap) {
        if (align == PANGO_ALIGN_CENTER) {
            x += (box.Width() - textWidth) / 2;
        } else if (align == PANGO_ALIGN_RIGHT) {
            x += box.Width() - textWidth;
        }
    }
    int y = box.Top();
    if (singleLine && (format & DT_BOTTOM) != 0) {
        y = box.Bottom() - textHeight;
    } else if (singleLine && (format & DT_VCENTER) != 0) {
        y = box.Top() + (box.Height() - textHeight) / 2;
    }
    int clipHeight = box.Height();
    if ((format & DT_EDITCONTROL) != 0 && !singleLine) {
        clipHeight = FullLinesHeight(layout.get(), box.Height());
    }

    cairo_rectangle(cr.get(), box.Left(), box.Top(), box.Width(), clipHeight);
    cairo_clip(cr.get());
    cairo_set_source_rgb(cr.get(), GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
    cairo_move_to(cr.get(), x - (wrap ? 0 : logical.x), y - logical.y);
    pango_cairo_show_layout(cr.get(), layout.get());
    cairo_surface_flush(surface.get());
    return designHeight;
}
