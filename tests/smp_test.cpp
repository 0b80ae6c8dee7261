// The helpers' share of the depths: spread over the iterations below the last, and all on the last.
#include <gtest/gtest.h>

#include <string>

#include "globals.h"
#include "smp.h"

namespace {

constexpr int kDepthLimit = 10;

// Which of the depths 1 to 9 each of four threads' three helpers searches
// in a search to depth 10 ('x': searched).
struct Pattern {
  int helper;
  const char* searched;
};
constexpr Pattern kPatterns[] = {
    {1, ".x.x.x.x."},  // even depths
    {2, "x.x.x.x.x"},  // odd depths
    {3, "x..xx..xx"},  // blocks of two
};

}  // namespace

TEST(HelperDepths, HelpersSpreadOverTheDepthsBelowTheLast) {
  for (const Pattern& p : kPatterns) {
    std::string searched;
    for (int depth = 1; depth < kDepthLimit; depth++)
      searched += HelperSkipsDepth(p.helper, depth, kDepthLimit) ? '.' : 'x';
    EXPECT_EQ(searched, p.searched) << "helper " << p.helper;
  }
}

// A helper that skipped the last depth would stop before it and idle through
// the main search's longest iteration.
TEST(HelperDepths, EveryHelperSearchesTheLastDepth) {
  for (int limit = 1; limit <= MAX_PLY; limit++)
    for (int helper = 1; helper < MAX_THREADS; helper++)
      ASSERT_FALSE(HelperSkipsDepth(helper, limit, limit)) << "helper " << helper << ", depth " << limit;
}
