// The items linked into the executable on platforms without a resource section. The table is
// defined beside the embedded data (resources/); FindResourceA and friends serve from it.
#pragma once

#include <cstdint>

struct EmbeddedResource {
    const char* type;  // "BIN", or a numeric type as in MAKEINTRESOURCEA
    uint16_t id;
    const unsigned char* data;
    uint32_t size;  // bytes
};

extern const EmbeddedResource* const kEmbeddedResources;
extern const int kEmbeddedResourceCount;

// Lets a test serve other items (a missing or short asset). nullptr restores the linked table.
void OwnSetResourceTable(const EmbeddedResource* table, int count);
