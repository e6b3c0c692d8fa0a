// Nearest-neighbour enlargement: widen each row once, then repeat it.
#include "tools/capture/enlarge.h"

#include <algorithm>
#include <cstddef>

void Enlarge(const uint32_t* from, int width, int height, int factor, uint32_t* to) {
    const size_t wide = static_cast<size_t>(width) * factor;
    for (int row = 0; row < height; ++row) {
        const uint32_t* source = from + static_cast<size_t>(row) * width;
        uint32_t* first = to + static_cast<size_t>(row) * factor * wide;
        for (int column = 0; column < width; ++column) std::fill_n(first + static_cast<size_t>(column) * factor, factor, source[column]);
        for (int copy = 1; copy < factor; ++copy) std::copy_n(first, wide, first + copy * wide);
    }
}
