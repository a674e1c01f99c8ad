// A rectangle in a window's client pixels. Width and height follow the edges.
#pragma once

class CommonRect {
public:
    CommonRect() = default;
    CommonRect(int left, int top, int right, int bottom) { Set(left, top, right, bottom); }
    virtual ~CommonRect() = default;
    CommonRect(const CommonRect&) = default;
    CommonRect& operator=(const CommonRect&) = default;

    void Set(int left, int top, int right, int bottom) {
        left_ = left;
        top_ = top;
        right_ = right;
        bottom_ = bottom;
        width_ = right - left;
        height_ = bottom - top;
    }
    // Shrinks by n on every side; the left and top edges never go below 0.
    void Deflate(int n) {
        int l = left_ + n < 0 ? 0 : left_ + n;
        int t = top_ + n < 0 ? 0 : top_ + n;
        Set(l, t, right_ - n, bottom_ - n);
    }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int left_ = 0;
    int top_ = 0;
    int right_ = 0;
    int bottom_ = 0;
    int width_ = 0;
    int height_ = 0;
};
