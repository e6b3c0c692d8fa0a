// The table of the passes' versions, the one processor check that says which rows run here, the
// row the passes run, and the passes' entry points.
#include "visual/pass_variants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "visual/surfaces.h"
#include "visual/vector_targets.h"

namespace {

constexpr const char* kForcingVariable = "QZ_PASSES";

constexpr PassRow kTable[kPassRowCount] = {
    {"portable", HelixPassPortable, FieldDecayPortable, CompositePortable},
#if QZ_VISUAL_SSE2
    {"sse2", HelixPassPortable, FieldDecaySse2, CompositeSse2},
#else
    {"sse2", nullptr, nullptr, nullptr},
#endif
#if QZ_VISUAL_AVX2
    {"avx2", HelixPassAvx2, FieldDecayAvx2, CompositeAvx2},
#else
    {"avx2", nullptr, nullptr, nullptr},
#endif
};

struct RowsHere {
    bool runs[kPassRowCount];
};

// A row the build targets needs no question: SSE2 where the compiler defines __SSE2__ (every
// x86-64 build; the web build, onto WebAssembly's vectors, where there is no processor to ask).
// AVX2 is asked of the processor through the compiler's run-time check, which also asks whether
// the operating system saves the wide registers; its explicit start lets this run from static
// constructors too.
RowsHere AskTheProcessor() {
    RowsHere here{};
    here.runs[kPortableRow] = true;
    here.runs[kSse2Row] = QZ_VISUAL_SSE2 != 0;
#if QZ_VISUAL_AVX2
    __builtin_cpu_init();
    here.runs[kAvx2Row] = __builtin_cpu_supports("avx2") != 0;
#endif
    return here;
}

const RowsHere& Here() {
    static const RowsHere here = AskTheProcessor();
    return here;
}

struct Choice {
    int row;
    bool followed;       // false when QZ_PASSES names a row that cannot be taken
    char problem[256];   // why, when not followed
};

Choice ChooseOnce() {
    const char* forced = std::getenv(kForcingVariable);
    const PassRowChoice choice = ChoosePassRow(forced, Here().runs);
    Choice chosen{choice.row, true, {}};
    if (choice.forced == ForcedRow::kUnknown) {
        chosen.followed = false;
        std::snprintf(chosen.problem, sizeof chosen.problem, "%s=%s names no row: portable, sse2 or avx2",
                      kForcingVariable, forced);
    } else if (choice.forced == ForcedRow::kNotRunHere) {
        chosen.followed = false;
        int length = std::snprintf(chosen.problem, sizeof chosen.problem,
                                   "%s=%s: this build and processor do not run that row; they run", kForcingVariable,
                                   forced);
        const char* separator = " ";
        for (int row = 0; row < kPassRowCount && length > 0 && length < static_cast<int>(sizeof chosen.problem); ++row)
            if (Here().runs[row]) {
                length += std::snprintf(chosen.problem + length, sizeof chosen.problem - length, "%s%s", separator,
                                        kTable[row].name);
                separator = ", ";
            }
    }
    return chosen;
}

const Choice& TheChoice() {
    static const Choice choice = ChooseOnce();
    return choice;
}

const PassRow& TakeTheRow() {
    const Choice& choice = TheChoice();
    if (!choice.followed) std::fprintf(stderr, "%s; running %s\n", choice.problem, kTable[choice.row].name);
    return kTable[choice.row];
}

// A column's distinct versions, in the order of the rows.
struct ColumnVersions {
    PassVariant list[kPassRowCount];
    int count = 0;
};

ColumnVersions VersionsOf(void (*PassRow::*column)()) {
    ColumnVersions versions;
    for (int row = 0; row < kPassRowCount; ++row) {
        if (!Here().runs[row]) continue;
        void (*const run)() = kTable[row].*column;
        if (versions.count > 0 && versions.list[versions.count - 1].run == run) continue;  // the row below's
        versions.list[versions.count++] = {kTable[row].name, run};
    }
    return versions;
}

}  // namespace

const PassRow& PassTableRow(int row) { return kTable[row]; }

bool PassRowRunsHere(int row) { return Here().runs[row]; }

PassRowChoice ChoosePassRow(const char* forced, const bool (&runsHere)[kPassRowCount]) {
    int fastest = kPortableRow;
    for (int row = 0; row < kPassRowCount; ++row)
        if (runsHere[row]) fastest = row;
    if (forced == nullptr || forced[0] == '\0') return {fastest, ForcedRow::kNone};
    for (int row = 0; row < kPassRowCount; ++row)
        if (std::strcmp(forced, kTable[row].name) == 0)
            return runsHere[row] ? PassRowChoice{row, ForcedRow::kFollowed} : PassRowChoice{fastest, ForcedRow::kNotRunHere};
    return {fastest, ForcedRow::kUnknown};
}

const PassRow& RunningPassRow() {
    static const PassRow& running = TakeTheRow();
    return running;
}

const char* PassRowProblem() { return TheChoice().followed ? nullptr : TheChoice().problem; }

PassVariants HelixPassVariants() {
    static const ColumnVersions versions = VersionsOf(&PassRow::helix);
    return {versions.list, versions.count};
}

PassVariants FieldDecayVariants() {
    static const ColumnVersions versions = VersionsOf(&PassRow::decay);
    return {versions.list, versions.count};
}

PassVariants CompositeVariants() {
    static const ColumnVersions versions = VersionsOf(&PassRow::composite);
    return {versions.list, versions.count};
}

void HelixPass() { RunningPassRow().helix(); }
void FieldDecay() { RunningPassRow().decay(); }
void Composite() { RunningPassRow().composite(); }
