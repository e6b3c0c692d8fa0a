// The ways this build can run the helix pass, the field decay and the composite: a portable
// loop, and the vector versions the compiler and the processor allow. The passes run the
// fastest; the tests hold every one of them to the same results.
#pragma once

struct PassVariant {
    const char* name;
    void (*run)();
};

struct PassVariants {
    const PassVariant* list;  // the portable loop first, the fastest last
    int count;
};

// A pass's versions, gathered once at first use: the portable loop first, each faster one after.
struct PassChoice {
    PassVariant list[3];
    int count = 0;
    void Add(const char* name, void (*run)()) { list[count++] = {name, run}; }
    PassVariants Variants() const { return {list, count}; }
};

inline void (*FastestOf(PassVariants variants))() { return variants.list[variants.count - 1].run; }

PassVariants HelixPassVariants();
PassVariants FieldDecayVariants();
PassVariants CompositeVariants();
