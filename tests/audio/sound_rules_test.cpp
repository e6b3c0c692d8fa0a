// The argument checks every DirectSound device of ours makes, on their own.
#include "platform/win32/sound_rules.h"

#include <gtest/gtest.h>

using namespace sound_rules;

namespace {

HWND__ gWindow;
GUID gOtherDevice;

WAVEFORMATEX Stereo() {
    WAVEFORMATEX format = kStreamFormat;
    format.nChannels = 2;
    format.nAvgBytesPerSec *= 2;
    format.nBlockAlign *= 2;
    return format;
}

DSBUFFERDESC1 Description(DWORD flags, DWORD bytes, WAVEFORMATEX* format) {
    DSBUFFERDESC1 description{};
    description.dwSize = sizeof description;
    description.dwFlags = flags;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = format;
    return description;
}

}  // namespace

TEST(SoundRules, FormatsDifferInAnyFieldButTheExtraSize) {
    WAVEFORMATEX other = kStreamFormat;
    EXPECT_TRUE(SameFormat(kStreamFormat, other));
    other.cbSize = 22;
    EXPECT_TRUE(SameFormat(kStreamFormat, other));
    WORD WAVEFORMATEX::*const words[] = {&WAVEFORMATEX::wFormatTag, &WAVEFORMATEX::nChannels,
                                         &WAVEFORMATEX::nBlockAlign, &WAVEFORMATEX::wBitsPerSample};
    for (WORD WAVEFORMATEX::*field : words) {
        other = kStreamFormat;
        other.*field = static_cast<WORD>(other.*field + 1);
        EXPECT_FALSE(SameFormat(kStreamFormat, other));
    }
    for (DWORD WAVEFORMATEX::*field : {&WAVEFORMATEX::nSamplesPerSec, &WAVEFORMATEX::nAvgBytesPerSec}) {
        other = kStreamFormat;
        other.*field += 1;
        EXPECT_FALSE(SameFormat(kStreamFormat, other));
    }
}

TEST(SoundRules, OnlyTheDefaultDeviceUnaggregated) {
    EXPECT_EQ(CheckDeviceArguments(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
    IDirectSound* device = reinterpret_cast<IDirectSound*>(&gWindow);
    EXPECT_EQ(CheckDeviceArguments(nullptr, &device, reinterpret_cast<LPUNKNOWN>(&gWindow)), kNoAggregation);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(CheckDeviceArguments(&gOtherDevice, &device, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(CheckDeviceArguments(nullptr, &device, nullptr), DS_OK);
}

TEST(SoundRules, BufferArgumentsClearTheBufferAndTakeEitherDescriptionSize) {
    const DSBUFFERDESC1 small = Description(0, 4, nullptr);
    DSBUFFERDESC large{};
    large.dwSize = sizeof large;
    DSBUFFERDESC1 odd = small;
    odd.dwSize = sizeof small + 1;
    auto asDescription = [](const DSBUFFERDESC1& d) { return reinterpret_cast<LPCDSBUFFERDESC>(&d); };
    LPUNKNOWN outer = reinterpret_cast<LPUNKNOWN>(&gWindow);

    IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(&gWindow);
    EXPECT_EQ(CheckBufferArguments(nullptr, &buffer, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(CheckBufferArguments(asDescription(small), nullptr, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(CheckBufferArguments(asDescription(small), &buffer, outer), kNoAggregation);
    EXPECT_EQ(CheckBufferArguments(asDescription(odd), &buffer, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(CheckBufferArguments(asDescription(small), &buffer, nullptr), DS_OK);
    EXPECT_EQ(CheckBufferArguments(&large, &buffer, nullptr), DS_OK);
}

TEST(SoundRules, APrimaryBufferHasNoSizeOrFormatAndARingIsWholeSamplesInTheDeviceFormat) {
    WAVEFORMATEX device = kStreamFormat;
    WAVEFORMATEX stereo = Stereo();
    struct Case {
        DWORD flags;
        DWORD bytes;
        WAVEFORMATEX* format;
        HRESULT expected;
    };
    const Case cases[] = {
        {DSBCAPS_PRIMARYBUFFER, 0, nullptr, DS_OK},
        {DSBCAPS_PRIMARYBUFFER | DSBCAPS_STICKYFOCUS, 0, nullptr, DS_OK},
        {DSBCAPS_PRIMARYBUFFER, 4, nullptr, DSERR_INVALIDPARAM},
        {DSBCAPS_PRIMARYBUFFER, 0, &device, DSERR_INVALIDPARAM},
        {0, 4, nullptr, DSERR_INVALIDPARAM},
        {0, kMinRingBytes - 2, &device, DSERR_INVALIDPARAM},
        {0, kMinRingBytes, &device, DS_OK},
        {0, kMinRingBytes + 1, &device, DSERR_INVALIDPARAM},
        {0, kMaxRingBytes, &device, DS_OK},
        {0, kMaxRingBytes + 2, &device, DSERR_INVALIDPARAM},
        {DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STICKYFOCUS, 4096, &device, DS_OK},
        {0, 4096, &stereo, kBadFormat},
        {0, 4097, &stereo, DSERR_INVALIDPARAM},  // the size is looked at before the format
    };
    for (const Case& c : cases) {
        const DSBUFFERDESC1 description = Description(c.flags, c.bytes, c.format);
        EXPECT_EQ(CheckBufferDescription(reinterpret_cast<LPCDSBUFFERDESC>(&description)), c.expected)
            << "flags " << c.flags << ", " << c.bytes << " bytes";
    }
}

TEST(SoundRules, CooperativeLevelsFromNormalToExclusiveForAWindow) {
    EXPECT_EQ(CheckCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    EXPECT_EQ(CheckCooperativeLevel(&gWindow, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(CheckCooperativeLevel(&gWindow, DSSCL_NORMAL), DS_OK);
    EXPECT_EQ(CheckCooperativeLevel(&gWindow, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(CheckCooperativeLevel(&gWindow, DSSCL_EXCLUSIVE), DS_OK);
    EXPECT_EQ(CheckCooperativeLevel(&gWindow, DSSCL_EXCLUSIVE + 1), DSERR_INVALIDPARAM);
}

TEST(SoundRules, ThePrimaryFormatIsTheDevicesAndWantsPriority) {
    const WAVEFORMATEX stereo = Stereo();
    EXPECT_EQ(CheckPrimaryFormat(nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(CheckPrimaryFormat(&kStreamFormat, 0), kPriorityNeeded);
    EXPECT_EQ(CheckPrimaryFormat(&kStreamFormat, DSSCL_NORMAL), kPriorityNeeded);
    EXPECT_EQ(CheckPrimaryFormat(&stereo, DSSCL_NORMAL), kPriorityNeeded);
    EXPECT_EQ(CheckPrimaryFormat(&kStreamFormat, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(CheckPrimaryFormat(&kStreamFormat, DSSCL_EXCLUSIVE), DS_OK);
    EXPECT_EQ(CheckPrimaryFormat(&stereo, DSSCL_EXCLUSIVE), kBadFormat);
}

TEST(SoundRules, OnlyLoopingPlay) {
    EXPECT_EQ(CheckLoopingPlay(0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(CheckLoopingPlay(0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(CheckLoopingPlay(1, DSBPLAY_LOOPING), DSERR_INVALIDPARAM);
}

TEST(SoundRules, ALockWithinTheRingWrapsToItsBeginning) {
    constexpr DWORD kRing = 8;
    uint8_t ring[kRing];
    struct Case {
        DWORD ringBytes, offset, bytes, flags;
        bool second;  // whether the caller takes a second part
        HRESULT expected;
        DWORD firstBytes, secondBytes;
    };
    const Case cases[] = {
        {kRing, 0, kRing, 0, false, DS_OK, kRing, 0},
        {kRing, 2, 4, 0, false, DS_OK, 4, 0},
        {kRing, 2, 6, 0, false, DS_OK, 6, 0},
        {kRing, 6, 4, 0, true, DS_OK, 2, 2},
        {kRing, 6, 4, 0, false, DSERR_INVALIDPARAM, 0, 0},
        {kRing, kRing, 2, 0, true, DSERR_INVALIDPARAM, 0, 0},
        {kRing, 0, 0, 0, true, DSERR_INVALIDPARAM, 0, 0},
        {kRing, 0, kRing + 2, 0, true, DSERR_INVALIDPARAM, 0, 0},
        {kRing, 0, 2, 1, true, DSERR_INVALIDPARAM, 0, 0},
        {kRing, 1, 2, 0, true, DSERR_INVALIDPARAM, 0, 0},  // half a sample: the ring plays whole ones
        {kRing, 2, 3, 0, true, DSERR_INVALIDPARAM, 0, 0},
        {0, 0, 2, 0, true, DSERR_INVALIDPARAM, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ring " << c.ringBytes << ", " << c.bytes << " bytes at " << c.offset);
        LPVOID first = ring, second = ring;
        DWORD firstBytes = 99, secondBytes = 99, split = 99;
        const HRESULT result = CheckRingLock(c.ringBytes, c.offset, c.bytes, &first, &firstBytes,
                                             c.second ? &second : nullptr, c.second ? &secondBytes : nullptr, c.flags,
                                             &split);
        ASSERT_EQ(result, c.expected);
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(firstBytes, 0u);
        if (c.second) {
            EXPECT_EQ(second, nullptr);
            EXPECT_EQ(secondBytes, 0u);
        }
        if (result != DS_OK) continue;
        EXPECT_EQ(split, c.firstBytes);
        HandOutRingLock(ring, c.offset, c.bytes, split, &first, &firstBytes, c.second ? &second : nullptr,
                        c.second ? &secondBytes : nullptr);
        EXPECT_EQ(first, ring + c.offset);
        EXPECT_EQ(firstBytes, c.firstBytes);
        if (c.second) {
            EXPECT_EQ(second, c.secondBytes != 0 ? ring : nullptr);
            EXPECT_EQ(secondBytes, c.secondBytes);
        }
    }
}

TEST(SoundRules, ALockNeedsItsFirstPartAndASecondOnlyWhereItWraps) {
    LPVOID first;
    DWORD firstBytes, split;
    EXPECT_EQ(CheckRingLock(8, 4, 4, &first, &firstBytes, nullptr, nullptr, 0, &split), DS_OK);
    EXPECT_EQ(CheckRingLock(8, 4, 6, &first, &firstBytes, nullptr, nullptr, 0, &split), DSERR_INVALIDPARAM);
    EXPECT_EQ(CheckRingLock(8, 4, 4, nullptr, &firstBytes, nullptr, nullptr, 0, &split), DSERR_INVALIDPARAM);
    EXPECT_EQ(CheckRingLock(8, 4, 4, &first, nullptr, nullptr, nullptr, 0, &split), DSERR_INVALIDPARAM);
}
