// The part of the window waiting to be painted (Win32's update region), in client coordinates:
// a few rectangles, each clipped to the client area. What the class brush erases is this part,
// never the rest, which still shows the last frame presented.
#pragma once

struct ClientRect {
    int left, top, right, bottom;  // px; right and bottom exclusive
};

class UpdateRegion {
public:
    static constexpr int kMaxRects = 8;

    // Adds `rect`, clipped to a client area of width x height. Rectangles that line up with one
    // another (the strips that successive moves uncover) are merged; past kMaxRects the region
    // becomes the bounding box of everything in it.
    void Add(ClientRect rect, int width, int height);
    void Clear() { count_ = 0; }
    bool Empty() const { return count_ == 0; }
    int Count() const { return count_; }
    const ClientRect& Rect(int index) const { return rects_[index]; }

private:
    bool MergeInto(int index, const ClientRect& rect);

    ClientRect rects_[kMaxRects];
    int count_ = 0;
};
