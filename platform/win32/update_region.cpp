// The update region's rectangles: clipping, merging, and the bounding box when they run out.
#include "platform/win32/update_region.h"

#include <algorithm>

namespace {

bool Contains(const ClientRect& outer, const ClientRect& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

ClientRect Bounds(const ClientRect& a, const ClientRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace

// True when `rect` and rects_[index] together are one rectangle, which then replaces rects_[index].
bool UpdateRegion::MergeInto(int index, const ClientRect& rect) {
    ClientRect& held = rects_[index];
    const bool sameColumns = held.left == rect.left && held.right == rect.right;
    const bool sameRows = held.top == rect.top && held.bottom == rect.bottom;
    const bool rowsTouch = rect.top <= held.bottom && held.top <= rect.bottom;
    const bool columnsTouch = rect.left <= held.right && held.left <= rect.right;
    if (Contains(held, rect)) return true;
    if (Contains(rect, held) || (sameColumns && rowsTouch) || (sameRows && columnsTouch)) {
        held = Bounds(held, rect);
        return true;
    }
    return false;
}

void UpdateRegion::Add(ClientRect rect, int width, int height) {
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, width);
    rect.bottom = std::min(rect.bottom, height);
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    for (int i = 0; i < count_; ++i) {
        if (!MergeInto(i, rect)) continue;
        // The grown rectangle may now line up with another: take that one in too.
        const ClientRect grown = rects_[i];
        rects_[i] = rects_[--count_];
        Add(grown, width, height);
        return;
    }
    if (count_ < kMaxRects) {
        rects_[count_++] = rect;
        return;
    }
    for (int i = 0; i < count_; ++i) rect = Bounds(rect, rects_[i]);
    rects_[0] = rect;
    count_ = 1;
}
