// When a test that cannot run is skipped and when it fails the run.
#include <gtest/gtest.h>

#include "ci.h"

TEST(Ci, OnlyCiTrueTurnsSkipsIntoFailures) {
  struct Case {
    const char* value;
    bool fails;
  } cases[] = {{nullptr, false}, {"", false}, {"false", false}, {"0", false}, {"TRUE", false}, {"true", true}};
  for (const Case& c : cases) EXPECT_EQ(InCi(c.value), c.fails) << (c.value ? c.value : "(unset)");
}
