// The integrity digest of the embedded items: the IEEE CRC-32 (reflected, polynomial 0xEDB88320,
// initial value and final xor 0xFFFFFFFF), the one zip and PNG use.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* data, size_t bytes);
