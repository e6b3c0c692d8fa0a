// AssetStore over the platform's resource operations.
#include "assets/asset_store.h"

#include "platform/platform.h"

namespace {

constexpr LPCSTR kAssetType = "BIN";

}  // namespace

const unsigned char* LoadAsset(int identifier, uint32_t* size) {
    const HMODULE module = GetModuleHandleA(nullptr);
    const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(identifier & 0xFFFF), kAssetType);
    // Stop here for a missing asset: what LoadResource makes of a null handle is not ours to rely on.
    if (found == nullptr) {
        if (size != nullptr) *size = 0;
        return nullptr;
    }
    const void* bytes = LockResource(LoadResource(module, found));
    if (size != nullptr) *size = bytes != nullptr ? SizeofResource(module, found) : 0;
    return static_cast<const unsigned char*>(bytes);
}
