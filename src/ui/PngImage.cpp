/*
 * Converts between PNG files and PixelBuffers through cairo. DecodePng feeds the in-memory bytes
 * to cairo through ReadBytes and a ByteReader cursor. It then paints the decoded surface onto an
 * RGB24 surface that writes straight into a white-filled buffer. WritePng wraps a copy of the
 * buffer's pixels in an RGB24 surface and lets cairo encode it. SurfacePtr and ContextPtr destroy
 * the cairo objects on every return path.
 */
#include "ui/PngImage.h"

#include <cairo.h>

#include <cstring>
#include <memory>

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// Cursor over the caller's bytes; offset never passes size.
struct ByteReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

cairo_status_t ReadBytes(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    // Because offset never exceeds size, the subtraction cannot wrap. With size 100 and offset 90,
    // a 16-byte request fails instead of reading past the end.
    if (length > reader->size - reader->offset) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool DecodePng(const unsigned char* data, std::size_t size, PixelBuffer& out) {
    // Cleared first, so every false return leaves out empty.
    out = PixelBuffer();
    if (data == nullptr || size == 0) {
        return false;
    }
    ByteReader reader{data, size, 0};
    SurfacePtr png(cairo_image_surface_create_from_png_stream(&ReadBytes, &reader));
    // cairo hands back an error surface rather than null, so bytes that are not a valid PNG show
    // up only in its status.
    if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    const int width = cairo_image_surface_get_width(png.get());
    const int height = cairo_image_surface_get_height(png.get());
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Our buffers have no transparency: a picture with an alpha channel is
    // painted over white, the page colour the skin pictures are drawn for. An
    // opaque picture passes through unchanged.
    PixelBuffer result(width, height, 0x00FFFFFFu);
    // Wraps result.pixels directly with a stride of width × 4 bytes (one uint32 per pixel), so
    // cairo's painting lands in the buffer itself.
    SurfacePtr target(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(result.pixels.data()),
                                                          CAIRO_FORMAT_RGB24, width, height, width * 4));
    if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    {
        ContextPtr cr(cairo_create(target.get()));
        cairo_set_source_surface(cr.get(), png.get(), 0, 0);
        cairo_paint(cr.get());
    }
    // Flush, then destroy the wrapper before result is moved, since the wrapper points into the
    // vector's memory.
    cairo_surface_flush(target.get());
    target.reset();
    // RGB24 leaves the top byte undefined; clearing it keeps the 0x00RRGGBB form.
    for (auto& p : result.pixels) {
        p &= 0x00FFFFFFu;
    }
    out = std::move(result);
    return true;
}

bool WritePng(const PixelBuffer& buffer, const std::string& path) {
    if (buffer.Empty()) {
        return false;
    }
    PixelBuffer copy = buffer;  // cairo wants writable memory
    SurfacePtr surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.pixels.data()),
                                                           CAIRO_FORMAT_RGB24, copy.width, copy.height,
                                                           copy.width * 4));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}
