// The field decay in vector lanes, for a lane set `L` of 16-bit lanes (SSE2's eight, AVX2's
// sixteen; see pass_variants.h); included by the files that define one, and everything here is
// private to the file that includes it.
//
// The depth is a plain sweep, a vector of neighbouring entries at a time: sums of four and
// divisions by five without a divide.
//
// The glow's carry runs through the whole sweep, from the first entry to the last. The rows go in
// groups, one row to a lane, every lane stepping along its own row with its carry; the groups go
// in order. The carry entering each row but a group's first is found before the group writes
// anything: the carry map c -> (c + sum) / 20 never decreases and shrinks every gap twentyfold,
// so chains started from 0 and from the largest carry a few entries before the row's start
// nearly always meet, and then the true carry, squeezed between them, is where they meet; when
// they do not, the row before is followed through from its own start. Lanes read their entries
// across rows, so blocks of 8 x 8 are turned (transposed) on the way in and out.
//
// Both sweeps leave dark stretches alone (entries, and for the glow the carry, all 0): their
// results are the 0 they already hold.
#pragma once

#include <cstdint>

#include "visual/decay_rules.h"
#include "visual/surfaces.h"

namespace {

namespace decay_lanes {

// floor(x * 52,429 / 2^16) / 4 is floor(x / 5) for every 16-bit x (52,429 / 2^18 exceeds 1/5 by
// less than 2^-20), and / 16 is floor(x / 20) likewise.
constexpr int16_t kFifthMultiplier = static_cast<int16_t>(52429);
// s * 13,107 / 2^16 falls short of s / 5 by at most 0.4 for a sum s of four 16-bit entries.
constexpr int16_t kNearFifth = 13107;
constexpr int kProbeColumns = 15;  // how far before a row's end the two probe chains start

// ---- Depth: trunc(sum / 5) of each 2 x 2 block ----

// The entries of one vector's 2 x 2 blocks: from `x` on, and from x + 1 on, in both rows.
template <class L>
struct DepthBlocks {
    typename L::V here, right, hereBelow, rightBelow;
};

template <class L>
inline DepthBlocks<L> DepthBlocksAt(const int16_t* row, const int16_t* below, int x) {
    return {L::Load(row + x), L::Load(row + x + 1), L::Load(below + x), L::Load(below + x + 1)};
}

// The new depths of the L::kWidth entries whose blocks are given.
template <class L>
inline typename L::V DecayedDepths(const DepthBlocks<L>& blocks) {
    using V = typename L::V;
    const V here = blocks.here;
    const V right = blocks.right;
    const V hereBelow = blocks.hereBelow;
    const V rightBelow = blocks.rightBelow;
    // 13,107 s in 32 bits, for the even entries (pairs start at x) and the odd ones (at x + 1).
    const V near = L::Set(kNearFifth);
    const V evenScaled = L::Add32(L::MultiplyAddPairs(here, near), L::MultiplyAddPairs(hereBelow, near));
    const V oddScaled = L::Add32(L::MultiplyAddPairs(right, near), L::MultiplyAddPairs(rightBelow, near));
    // Their upper halves, floor(13,107 s / 2^16), back in entry order: within one of s / 5.
    const V estimate = L::Or(L::ShiftRight32(evenScaled, 16), L::And(oddScaled, L::Set32(static_cast<int32_t>(0xFFFF0000u))));
    // The remainder left by the estimate is small, so 16 wrapping bits hold it exactly.
    const V sum = L::Add(L::Add(here, right), L::Add(hereBelow, rightBelow));
    const V remainder = L::Sub(sum, L::Add(estimate, L::ShiftLeft(estimate, 2)));
    // Toward zero: a negative sum (a negative estimate) with any remainder rounds up, a
    // non-negative one only on a whole fifth more.
    const V bias = L::And(L::ShiftRightSigned(estimate, 15), L::Set(4));
    return L::Sub(estimate, L::CompareGreater(L::Add(remainder, bias), L::Set(4)));
}

template <class L>
inline void SweepDepth() {
    constexpr int kWidth = L::kWidth;
    constexpr int kWhole = kDecayColumns / kWidth * kWidth;  // the columns whole vectors cover
    constexpr int kTail = kDecayColumns - kWidth;            // the last vector, overlapping
    static_assert(kTail + kWidth + 1 <= kFieldWidth && kTail < kWhole);
    for (int y = 0; y < kDecayRows; ++y) {
        int16_t* row = DepthField[y];
        const int16_t* below = DepthField[y + 1];
        // The last vector reaches back into columns the others rewrite: work it out first.
        const typename L::V tail = DecayedDepths<L>(DepthBlocksAt<L>(row, below, kTail));
        for (int x = 0; x < kWhole; x += kWidth) {
            const DepthBlocks<L> blocks = DepthBlocksAt<L>(row, below, x);
            // Where no layering is left, the entries stay 0: no work, and nothing written.
            if (L::AllZero(L::Or(L::Or(blocks.here, blocks.right), L::Or(blocks.hereBelow, blocks.rightBelow)))) continue;
            L::Store(row + x, DecayedDepths<L>(blocks));
        }
        L::Store(row + kTail, tail);
    }
}

// ---- Glow ----

// The plain chain over one row, for the rare row the probes leave open.
inline uint32_t CarryAfterRow(int y, uint32_t carry) {
    for (int x = 0; x < kDecayColumns; ++x) {
        const uint32_t sum = static_cast<uint32_t>(GlowField[y][x]) + GlowField[y][x + 1] + GlowField[y + 1][x] +
                             GlowField[y + 1][x + 1];
        carry = DecayedGlow(sum, carry) / kCarryDivisor;
    }
    return carry;
}

// What one column of a 2 x 2 block contributes: its sum's half, rounded up, and the sum's low 16
// bits (whose lowest bit says whether it was rounded).
template <class L>
struct ColumnPair {
    typename L::V half;
    typename L::V low;
};

template <class L>
inline ColumnPair<L> PairOf(typename L::V top, typename L::V bottom) {
    return {L::Average(top, bottom), L::Add(top, bottom)};
}

// Each lane's carry, entering the next entry.
template <class L>
struct Chain {
    typename L::V carry;
};

// One step of every lane's chain: the new glow of the entry whose block is columns `left` and
// `right`, and the carry after it. With S the block's sum, a = S / 20 and r = S - 20 a, the new
// glow (carry + S) / 5 is 4 a + (carry + r) / 5, every term of it 16 bits wide; floors nest, so
// a = (S / 4) / 5.
template <class L>
inline typename L::V ChainStep(const ColumnPair<L>& left, const ColumnPair<L>& right, Chain<L>& chain) {
    using V = typename L::V;
    // S / 4 from the rounded-up halves h, h': S = 2 (h + h') - (roundings), so S / 4 is
    // (h + h' + 1) / 2 less one unless h + h' is even and neither half was rounded.
    const V rounded = L::And(L::Or(L::Xor(left.half, right.half), L::Or(left.low, right.low)), L::Set(1));
    const V quarter = L::Sub(L::Average(left.half, right.half), rounded);
    const V fourTwentieths = L::And(L::MulHighUnsigned(quarter, L::Set(kFifthMultiplier)), L::Set(static_cast<int16_t>(0xFFFC)));
    // r in 16 wrapping bits: S - 20 a is small.
    const V rest = L::Sub(L::Add(left.low, right.low), L::MulLow(fourTwentieths, L::Set(5)));
    const V glow = L::Add(fourTwentieths, L::ShiftRight(L::MulHighUnsigned(L::Add(chain.carry, rest), L::Set(kFifthMultiplier)), 2));
    chain.carry = L::ShiftRight(glow, 2);
    return glow;
}

template <class L>
inline typename L::V CarryOf(const Chain<L>& chain) {
    return chain.carry;
}

// Turns eight vectors of eight 16-bit lanes (in each half of the register) about their diagonal.
// Where shuffles have one port to themselves (AVX2 on Intel), the middle stage pairs 32-bit
// lanes with shifts and blends instead.
template <class L>
inline void Transpose(typename L::V (&m)[8]) {
    using V = typename L::V;
    V p[8];
    for (int i = 0; i < 4; ++i) {
        p[2 * i] = L::UnpackLow16(m[2 * i], m[2 * i + 1]);
        p[2 * i + 1] = L::UnpackHigh16(m[2 * i], m[2 * i + 1]);
    }
    // Each q holds two columns of four lanes, which columns depending on the middle stage.
    V q[8];
    for (int i = 0; i < 2; ++i) {
        if constexpr (L::kPairsByBlend) {
            q[4 * i] = L::BlendOdd32(p[4 * i], L::ShiftLeft64(p[4 * i + 2], 32));
            q[4 * i + 1] = L::BlendOdd32(L::ShiftRight64(p[4 * i], 32), p[4 * i + 2]);
            q[4 * i + 2] = L::BlendOdd32(p[4 * i + 1], L::ShiftLeft64(p[4 * i + 3], 32));
            q[4 * i + 3] = L::BlendOdd32(L::ShiftRight64(p[4 * i + 1], 32), p[4 * i + 3]);
        } else {
            q[4 * i] = L::UnpackLow32(p[4 * i], p[4 * i + 2]);
            q[4 * i + 1] = L::UnpackHigh32(p[4 * i], p[4 * i + 2]);
            q[4 * i + 2] = L::UnpackLow32(p[4 * i + 1], p[4 * i + 3]);
            q[4 * i + 3] = L::UnpackHigh32(p[4 * i + 1], p[4 * i + 3]);
        }
    }
    constexpr int kByBlend[4][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}};
    constexpr int kByUnpack[4][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
    for (int i = 0; i < 4; ++i) {
        const int(&columns)[2] = L::kPairsByBlend ? kByBlend[i] : kByUnpack[i];
        m[columns[0]] = L::UnpackLow64(q[i], q[i + 4]);
        m[columns[1]] = L::UnpackHigh64(q[i], q[i + 4]);
    }
}

constexpr int kBlock = 8;  // columns turned at a time
// A register holds one block row per half: lane r of the low half and lane r + 8 of the high one.
template <class L>
constexpr int HighLane(int r) {
    return (r + kBlock) % L::kWidth;
}

// The rows of a whole group: lane s on row first + s, one row below the next, written in place.
// Their addresses are fixed offsets from one.
template <class L>
struct GroupRows {
    uint16_t* first;
    const uint16_t* Top(int s) const { return first + s * kFieldWidth; }
    const uint16_t* Bottom(int s) const { return first + (s + 1) * kFieldWidth; }
    uint16_t* Out(int s) const { return first + s * kFieldWidth; }
};

// The rows of each lane listed: for the last group, whose idle lanes write into a row nobody
// reads, and for the probes.
template <class L>
struct ListedRows {
    const uint16_t* top[L::kWidth];
    const uint16_t* bottom[L::kWidth];
    uint16_t* out[L::kWidth];
    const uint16_t* Top(int s) const { return top[s]; }
    const uint16_t* Bottom(int s) const { return bottom[s]; }
    uint16_t* Out(int s) const { return out[s]; }
};

// Columns x .. x + 7 of every lane's rows, one block row (two lanes) to a vector.
template <class L>
struct Block {
    typename L::V top[8];
    typename L::V bottom[8];
};

template <class L, class Rows>
inline void LoadBlock(const Rows& rows, int x, Block<L>& block) {
    for (int r = 0; r < kBlock; ++r) {
        block.top[r] = L::LoadHalves(rows.Top(r) + x, rows.Top(HighLane<L>(r)) + x);
        block.bottom[r] = L::LoadHalves(rows.Bottom(r) + x, rows.Bottom(HighLane<L>(r)) + x);
    }
}

template <class L>
inline bool BlockIsDark(const Block<L>& block) {
    typename L::V any = L::Or(block.top[0], block.bottom[0]);
    for (int r = 1; r < kBlock; ++r) any = L::Or(any, L::Or(block.top[r], block.bottom[r]));
    return L::AllZero(any);
}

// The block's columns as column pairs: pair i is column x + i in every lane.
template <class L>
inline void PairsOf(Block<L>& block, ColumnPair<L>* pairs) {
    Transpose<L>(block.top);
    Transpose<L>(block.bottom);
    for (int i = 0; i < kBlock; ++i) pairs[i] = PairOf<L>(block.top[i], block.bottom[i]);
}

template <class L, class Rows>
inline void BlockPairs(const Rows& rows, int x, ColumnPair<L>* pairs) {
    Block<L> block;
    LoadBlock<L>(rows, x, block);
    PairsOf<L>(block, pairs);
}

// One row of every lane: columns 0 .. 643, each block's results stored one column behind the
// block it was read with (a column's block reaches into the next column).
template <class L, class Rows>
inline void SweepLaneRows(const Rows& rows, Chain<L>& chain) {
    using V = typename L::V;
    constexpr int kLastBlock = kDecayColumns / kBlock * kBlock;  // 640: its columns 644.. are not swept
    ColumnPair<L> pairs[kBlock + 1];  // the column before the block, then the block's eight
    V glow[kBlock];

    Block<L> first;
    LoadBlock<L>(rows, 0, first);
    PairsOf<L>(first, pairs + 1);
    for (int i = 0; i + 1 < kBlock; ++i) glow[i] = ChainStep<L>(pairs[i + 1], pairs[i + 2], chain);
    // Column 7 keeps what it holds: the next block rewrites it, unless it is dark and left alone.
    glow[kBlock - 1] = first.top[kBlock - 1];
    Transpose<L>(glow);
    for (int r = 0; r < kBlock; ++r) L::StoreHalves(glow[r], rows.Out(r), rows.Out(HighLane<L>(r)));

    for (int x = kBlock; x < kLastBlock; x += kBlock) {
        pairs[0] = pairs[kBlock];
        Block<L> block;
        LoadBlock<L>(rows, x, block);
        // Where the field is dark, no carry arrives and the column before is dark too, every
        // result is 0 as its entry already is: no work, and nothing written.
        if (BlockIsDark<L>(block) && L::AllZero(L::Or(chain.carry, L::Or(pairs[0].half, pairs[0].low)))) {
            pairs[kBlock] = {L::Set(0), L::Set(0)};
            continue;
        }
        PairsOf<L>(block, pairs + 1);
        for (int i = 0; i < kBlock; ++i) glow[i] = ChainStep<L>(pairs[i], pairs[i + 1], chain);
        Transpose<L>(glow);
        for (int r = 0; r < kBlock; ++r)
            L::StoreHalves(glow[r], rows.Out(r) + x - 1, rows.Out(HighLane<L>(r)) + x - 1);
    }

    // Columns 639 .. 643 end the row; 644 .. 646, stored with them, keep what they hold.
    constexpr int kSteps = kDecayColumns - kLastBlock + 1;
    pairs[0] = pairs[kBlock];
    BlockPairs<L>(rows, kLastBlock, pairs + 1);
    for (int i = 0; i < kSteps; ++i) glow[i] = ChainStep<L>(pairs[i], pairs[i + 1], chain);
    for (int i = kSteps; i < kBlock; ++i) glow[i] = glow[kSteps - 1];
    Transpose<L>(glow);
    const V kept = L::SetLowLanesOfEachHalf(kSteps);
    for (int r = 0; r < kBlock; ++r) {
        uint16_t* low = rows.Out(r) + kLastBlock - 1;
        uint16_t* high = rows.Out(HighLane<L>(r)) + kLastBlock - 1;
        L::StoreHalves(L::Select(kept, glow[r], L::LoadHalves(low, high)), low, high);
    }
}

// The carry entering each lane's row, lane 0's given: two chains from either end of the carry's
// range over the last columns of the row before (one row up), and where they disagree the plain
// chain over that whole row.
template <class L>
inline void StartCarries(int firstRow, int lanes, uint16_t firstCarry, uint16_t (&carries)[L::kWidth]) {
    ListedRows<L> before;
    for (int s = 0; s < L::kWidth; ++s) {
        const int y = s < lanes && firstRow + s > 0 ? firstRow + s - 1 : firstRow;  // any row will do for the rest
        before.top[s] = GlowField[y];
        before.bottom[s] = GlowField[y + 1];
        before.out[s] = nullptr;
    }
    constexpr int kFirst = kDecayColumns - kProbeColumns;
    static_assert(kProbeColumns + 1 == 2 * kBlock);
    ColumnPair<L> pairs[2 * kBlock];
    BlockPairs<L>(before, kFirst, pairs);
    BlockPairs<L>(before, kFirst + kBlock, pairs + kBlock);
    Chain<L> low{L::Set(0)};
    Chain<L> high{L::Set(static_cast<int16_t>(kLargestCarry))};
    for (int i = 0; i < kProbeColumns; ++i) {
        ChainStep<L>(pairs[i], pairs[i + 1], low);
        ChainStep<L>(pairs[i], pairs[i + 1], high);
    }
    alignas(32) uint16_t lows[L::kWidth];
    alignas(32) uint16_t highs[L::kWidth];
    L::Store(lows, CarryOf<L>(low));
    L::Store(highs, CarryOf<L>(high));
    carries[0] = firstCarry;
    for (int s = 1; s < lanes; ++s)
        carries[s] = lows[s] == highs[s] ? lows[s] : static_cast<uint16_t>(CarryAfterRow(firstRow + s - 1, carries[s - 1]));
    for (int s = lanes; s < L::kWidth; ++s) carries[s] = 0;
}

template <class L>
inline void SweepGlow() {
    constexpr int kLanes = L::kWidth;
    constexpr int kFullGroups = kDecayRows / kLanes;
    constexpr int kLastLanes = kDecayRows % kLanes;  // the rows of a last, partial group
    alignas(32) uint16_t carries[kLanes];
    uint16_t carryIn = 0;  // the carry entering the group's first row
    for (int g = 0; g < kFullGroups; ++g) {
        const int firstRow = g * kLanes;
        StartCarries<L>(firstRow, kLanes, carryIn, carries);
        Chain<L> chain{L::Load(carries)};
        SweepLaneRows<L>(GroupRows<L>{GlowField[firstRow]}, chain);
        L::Store(carries, CarryOf<L>(chain));
        carryIn = carries[kLanes - 1];
    }
    if (kLastLanes > 0) {
        const int firstRow = kFullGroups * kLanes;
        uint16_t discarded[kFieldWidth] = {};
        ListedRows<L> rows;
        for (int s = 0; s < kLanes; ++s) {
            const bool used = s < kLastLanes;
            rows.top[s] = GlowField[used ? firstRow + s : firstRow];
            rows.bottom[s] = GlowField[(used ? firstRow + s : firstRow) + 1];
            rows.out[s] = used ? GlowField[firstRow + s] : discarded;
        }
        StartCarries<L>(firstRow, kLastLanes, carryIn, carries);
        Chain<L> chain{L::Load(carries)};
        SweepLaneRows<L>(rows, chain);
    }
}

}  // namespace decay_lanes

}  // namespace
