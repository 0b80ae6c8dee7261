// The progress line's text: counts, the total, the rate and the time left.
#include "progress.h"

#include <gtest/gtest.h>

#include <string>

TEST(Progress, TextGivesWhatIsKnown) {
  struct Case {
    const char* unit;
    long total, done;
    double elapsed;
    const char* text;
  } cases[] = {
      // Nothing done yet: no rate, no time left.
      {"positions", 11, 0, 0.0, "0/11 positions"},
      {"positions", 11, 3, 1.5, "3/11 positions, 2/s, 4 s left"},
      {"positions", 300, 1, 0.75, "1/300 positions, 1.3/s, 3:44 left"},
      {"games", 100000, 10, 1.0, "10/100.0k games, 10/s, 2:46:39 left"},
      // No total: the count and the rate alone.
      {"bytes", 0, 25000, 2.0, "25.0k bytes, 12.5k/s"},
      {"bytes", 2000000, 500000, 1.0, "500.0k/2.0M bytes, 500.0k/s, 3 s left"},
      {"positions", 11, 11, 2.0, "11/11 positions, 5.5/s, 0 s left"},
  };
  for (const Case& c : cases) {
    ProgressLine line;
    line.unit = c.unit;
    line.total = c.total;
    char text[256];
    FormatProgress(text, sizeof text, line, c.done, c.elapsed);
    EXPECT_EQ(std::string(text), c.text) << c.unit << " " << c.done << "/" << c.total;
  }
}
