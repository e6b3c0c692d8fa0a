// The renderer's pass versions, in one table: a row per instruction set (portable, SSE2, AVX2),
// a column per pass (helix, decay, composite). The row the passes run is chosen once, at first
// use: the fastest row this build has and this processor runs, unless QZ_PASSES in the
// environment names another (portable, sse2 or avx2), so that a fault can be followed on one
// path in the show, frame-step and visual-bench alike. The tests hold every version that runs
// here to the same bits.
//
// How a vector version is written:
// - Once for every instruction set, in a header: either a plain loop, always inline, without a
//   branch that depends on the data, which the compiler runs several values to a vector (the
//   helix's turning and projection, helix_batch.h); or, where a pass needs what the compiler
//   would not find (saturating arithmetic, averages, shuffles), a template over a lane set `L`
//   (the decay, decay_lanes.h; the composite, composite_lanes.h).
// - A lane set is a struct: the vector type `V`, `kWidth` (its 16-bit lanes) and small static
//   functions, an intrinsic or a few each, named for what they do to the lanes. Only lane sets
//   name intrinsics. Each instruction set has one, in its own file (passes_sse2.cpp,
//   passes_avx2.cpp), which builds every pass's version for that set from the headers above.
// - An operation that works within each 128-bit half (AVX2's packs and unpacks) says so; where
//   the order of the halves matters, the lane set gives an operation that restores it
//   (StoreInterleaved), so that the template reads the same for every width.
// - A new operation joins every lane set at once, with the same meaning in each.
// - A version computes exactly what the portable loop computes: the same floating-point
//   operations in the same order; an integer shortcut (a multiply for a divide, a clamp that
//   keeps sums in 16 bits) carries the reason it is exact beside it.
// - Every row has a cell for every pass. Where a pass has no version of its own for a set (the
//   helix for SSE2: its plain loop, built for a target that has SSE2, already is one), the
//   cell holds the version of the row below.
#pragma once

enum PassRowIndex : int { kPortableRow, kSse2Row, kAvx2Row, kPassRowCount };

struct PassRow {
    const char* name;  // as QZ_PASSES names it
    // Null in a row this build lacks.
    void (*helix)();
    void (*decay)();
    void (*composite)();
};

// Row `row` of the table, built or not.
const PassRow& PassTableRow(int row);
// Whether `row` runs here: built, and where it needs a processor check, on a processor that has it.
bool PassRowRunsHere(int row);
// The row HelixPass, FieldDecay and Composite run. The first call chooses it; when QZ_PASSES
// cannot be followed, it says so in one line on stderr and takes the fastest row instead.
const PassRow& RunningPassRow();
// Why QZ_PASSES cannot be followed here, in one line without a newline; null when it can or is
// unset. For the programs that would rather refuse than run another row.
const char* PassRowProblem();

// The choice itself, apart from the environment and the processor.
enum class ForcedRow { kNone, kFollowed, kUnknown, kNotRunHere };
struct PassRowChoice {
    int row;
    ForcedRow forced;
};
PassRowChoice ChoosePassRow(const char* forced, const bool (&runsHere)[kPassRowCount]);

// One pass's distinct versions in the rows that run here: the portable loop first, the
// version of the fastest row last. For the tests and the benchmark.
struct PassVariant {
    const char* name;  // the row it first appears in
    void (*run)();
};
struct PassVariants {
    const PassVariant* list;
    int count;
};
PassVariants HelixPassVariants();
PassVariants FieldDecayVariants();
PassVariants CompositeVariants();

// The versions in the table, each defined only where the build has its row.
void HelixPassPortable();
void HelixPassAvx2();
void FieldDecayPortable();
void FieldDecaySse2();
void FieldDecayAvx2();
void CompositePortable();
void CompositeSse2();
void CompositeAvx2();
