#include "shot_stack.h"

#include <QHashFunctions>

size_t qHash(const ShotStack &stack, size_t seed)
{
    QtPrivate::QHashCombine combine;
    size_t h = seed;
    h = combine(h, stack.id);
    h = combine(h, stack.title);
    h = combine(h, stack.symbol);
    h = combine(h, stack.bundleID);
    // Members are a set: their hash must not depend on the order they were added in.
    h = combine(h, qHashRangeCommutative(stack.shotIDs.begin(), stack.shotIDs.end()));
    h = combine(h, stack.newest);
    return h;
}
