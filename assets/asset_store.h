// AssetStore: the one way to the content carried inside the executable, resources of the type
// "BIN" in the program's own module.
#pragma once

#include <cstdint>

constexpr int kBackgroundAssetId = 134;  // the BMP picture
constexpr int kSongAssetId = 135;        // the raw samples

// The first byte of the asset with the identifier's low 16 bits as its name, or nullptr when there
// is none. The bytes are read-only and stay mapped for the whole run. `size`, when given,
// receives the asset's real length in bytes (0 when missing).
const unsigned char* LoadAsset(int identifier, uint32_t* size = nullptr);
