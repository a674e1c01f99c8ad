#include "ui/CWndShadow.h"

#include <algorithm>
#include <cmath>

namespace {

// The columns [left, right) of one image row that the shadow's outline covers.
struct RowSpan {
    int left;
    int right;
    bool Empty() const { return left >= right; }
};

}  // namespace

std::uint32_t CWndShadow::ScaleColor(COLORREF colour, unsigned alpha) {
    const std::uint32_t red = GetRValue(colour) * alpha / 255u;
    const std::uint32_t green = GetGValue(colour) * alpha / 255u;
    const std::uint32_t blue = GetBValue(colour) * alpha / 255u;
    return (red << 16) | (green << 8) | blue;
}

ShadowImage CWndShadow::Render(int windowWidth, int windowHeight) const {
    ShadowImage image;
    if (windowWidth <= 0 || windowHeight <= 0) {
        return image;
    }
    image.width = ImageWidth(windowWidth);
    image.height = ImageHeight(windowHeight);
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
    RenderShadow(image.pixels.data(), windowWidth, windowHeight, [](int, int) { return true; });
    return image;
}

void CWndShadow::RenderShadow(std::uint32_t* pixels, int w, int h, const ShapeTest& inside) const {
    const int s = size_;
    const int W = w + 2 * s;
    const int H = h + 2 * s;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) {
        return;
    }
    const unsigned strength = strength_;
    const int softness = softness_;

    // The shape's extent in each window row; a row without any of it is (w, 0).
    std::vector<int> rowLeft(static_cast<std::size_t>(h), w);
    std::vector<int> rowRight(static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (inside(x, y)) {
                rowLeft[y] = x;
                break;
            }
        }
        for (int x = w - 1; x >= rowLeft[y]; --x) {
            if (inside(x, y)) {
                rowRight[y] = x + 1;
                break;
            }
        }
    }

    // Image rows with one virtual empty row above and below (index Y + 1).
    const RowSpan none{w, 0};
    std::vector<RowSpan> spans(static_cast<std::size_t>(H) + 2, none);
    for (int Y = 0; Y < H; ++Y) {
        const int r = Y - s;
        if (r >= 0 && r < h) {
            spans[Y + 1] = RowSpan{rowLeft[r] + s, rowRight[r] + s};
        }
    }
    // A fade longer than the image's margin first shrinks the outline so the
    // fade still ends inside the image.
    for (int round = 0; round < softness - s; ++round) {
        std::vector<RowSpan> shrunk = spans;
        for (int Y = 1; Y <= H; ++Y) {
            shrunk[Y].left = std::max({spans[Y - 1].left, spans[Y].left, spans[Y + 1].left}) + 1;
            shrunk[Y].right = std::min({spans[Y - 1].right, spans[Y].right, spans[Y + 1].right}) - 1;
        }
        spans.swap(shrunk);
    }

    // The fade by distance from an outline point, rounded at the corners.
    const int K = std::max(softness, s);
    const int side = 2 * K + 1;
    const double solidRadius = s > softness ? s - softness : 0;
    std::vector<std::uint32_t> kernel(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const double d = std::sqrt(static_cast<double>((i - K) * (i - K) + (j - K) * (j - K)));
            unsigned alpha = 0;
            if (d < solidRadius) {
                alpha = strength;
            } else if (d <= K) {
                alpha = static_cast<unsigned>((1.0 - (d - solidRadius) / (softness + 1)) * strength);
            }
            kernel[static_cast<std::size_t>(i) * side + j] = (alpha << 24) + ScaleColor(colour_, alpha);
        }
    }

    auto stamp = [&](int x, int Y) {
        const int i0 = std::max(0, K - Y);
        const int i1 = std::min(side, H - Y + K);
        const int j0 = std::max(0, K - x);
        const int j1 = std::min(side, W - x + K);
        for (int i = i0; i < i1; ++i) {
            std::uint32_t* row = pixels + static_cast<std::size_t>(Y - K + i) * W;
            const std::uint32_t* entries = &kernel[static_cast<std::size_t>(i) * side];
            for (int j = j0; j < j1; ++j) {
                std::uint32_t& pixel = row[x - K + j];
                pixel = std::max(pixel, entries[j]);
            }
        }
    };

    // Only the columns where a row sticks out past its neighbours are outline:
    // stamping those is enough to fade every pixel by its distance.
    for (int Y = K; Y < H - K; ++Y) {
        const RowSpan span = spans[Y + 1];
        if (span.Empty()) {
            continue;
        }
        const RowSpan above = spans[Y];
        const RowSpan below = spans[Y + 2];
        int limit = std::max(above.left, below.left) + 1;
        if (limit >= span.right) {
            limit = span.right;
        }
        int x = span.left;
        for (; x < limit; ++x) {
            stamp(x, Y);
        }
        for (x = std::max(x, std::min(above.right, below.right) - 1); x < span.right; ++x) {
            stamp(x, Y);
        }
    }

    // Inside the outline the shadow is solid, except under the window itself,
    // which is cut out so the shadow never tints the window.
    const std::uint32_t solid = (strength << 24) + ScaleColor(colour_, strength);
    auto fill = [&](int Y, int from, int to, std::uint32_t value) {
        from = std::max(from, 0);
        to = std::min(to, W);
        std::uint32_t* row = pixels + static_cast<std::size_t>(Y) * W;
        for (int x = from; x < to; ++x) {
            row[x] = value;
        }
    };
    const int firstRow = std::min(K, std::max(0, s - yOffset_));
    const int endRow = std::max(H - K, std::min(s + h - yOffset_, H));
    for (int Y = firstRow; Y < endRow; ++Y) {
        const RowSpan span = spans[Y + 1];
        const int r = Y - s + yOffset_;
        if (r < 0 || r >= h) {
            fill(Y, span.left, span.right, solid);
            continue;
        }
        const int l = rowLeft[r] + s - xOffset_;
        const int t = rowRight[r] + s - xOffset_;
        fill(Y, span.left, std::min(l, span.right), solid);
        fill(Y, l, t, 0);
        fill(Y, std::max(span.left, t), span.right, solid);
    }
}
