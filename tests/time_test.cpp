// XBoard's clock settings read and turned into the budget of a move, and the clock test against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "report.h"
#include "time.h"

namespace {

class TimeTest : public testing::Test {
 protected:
  void SetUp() override {
    std::copy(time_control, time_control + TIME_CONTROL_FIELDS, saved_control);
    saved_left = time_left;
  }
  void TearDown() override {
    std::copy(saved_control, saved_control + TIME_CONTROL_FIELDS, time_control);
    time_left = saved_left;
  }
  int saved_control[TIME_CONTROL_FIELDS];
  int saved_left;
};

}  // namespace

// What level sends, read to the millisecond, and the budget it gives with
// the clock time sends: a twenty-fifth and a tenth of the time left plus the
// increment, never past the time left less the reserve.
TEST_F(TimeTest, LevelIsReadToTheMillisecondAndItsIncrementCounts) {
  struct Case {
    const char* base;
    const char* inc;
    int left;  // ms, from time
    int base_ms, inc_ms, soft, hard;
  } cases[] = {
      {"0:10", "0.1", 10000, 10000, 100, 500, 1100},  // XBoard's 10 s + 0.1
      {"0:30", "0.5", 30000, 30000, 500, 1700, 3500},
      {"2:30", "1.25", 150000, 150000, 1250, 7250, 16250},
      {"5", "0.05", 300000, 300000, 50, 12050, 30050},
      {"1.5", ".5", 90000, 90000, 500, 4100, 9500},
      {"0:05.5", "0.001", 5500, 5500, 1, 221, 551},
      {"40", "2", 60000, 2400000, 2000, 4400, 8000},     // whole figures as before
      {"0:10", "0.0005", 10000, 10000, 0, 400, 1000},    // below a millisecond
      {"0:01", "2.5", 1000, 1000, 2500, 850, 850},       // capped by the clock less the reserve
      {"3abc", "1e9", 10000, 180000, 1000, 1400, 2000},  // a number's leading part
      {"0:10", "99999999999", 10000, 10000, INT_MAX, 9850, 9850},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("level 0 ") + c.base + " " + c.inc);
    EXPECT_EQ(LevelBaseMs(c.base), c.base_ms);
    EXPECT_EQ(LevelIncrementMs(c.inc), c.inc_ms);
    time_control[TC_BASE_MS] = LevelBaseMs(c.base);
    time_control[TC_INCREMENT_MS] = LevelIncrementMs(c.inc);
    time_control[TC_FIXED_MS] = 0;
    time_left = c.left;
    SetSearchTimes();
    EXPECT_EQ(time_limit_soft, c.soft);
    EXPECT_EQ(time_limit_hard, c.hard);
  }
}

TEST(Time, TheIncrementIsShownInSecondsWithItsFraction) {
  struct Case {
    int ms;
    const char* text;
  } cases[] = {{0, "0"},
               {2000, "2"},
               {60000, "60"},
               {100, "0.1"},
               {1500, "1.5"},
               {1250, "1.25"},
               {5, "0.005"},
               {10010, "10.01"},
               {-3000, "-3"},
               {-500, "-0.5"},
               {INT_MAX, "2147483.647"},
               {INT_MIN, "-2147483.648"}};
  for (const Case& c : cases) EXPECT_EQ(IncrementText(c.ms), c.text) << c.ms;
}

TEST_F(TimeTest, CheckUsesTheHardLimitWhileTheRootFailsLow) {
  // Limits of 0 are always used up; limits of twelve days never are.
  const int never = 1 << 30;
  SearchStats stats{};
  stats.start_time = MilliTimer();
  stats.nodes_since_check = TIME_CHECK_NODES + 1;

  time_limit_soft = 0;
  time_limit_hard = never;
  stats.root_fail_low = 0;
  EXPECT_EQ(TimeCheck(&stats), 1);
  EXPECT_EQ(stats.nodes_since_check, 0);
  // While the root fails low the used-up soft limit no longer stops the search; only the hard one
  // can.
  stats.root_fail_low = 1;
  EXPECT_EQ(TimeCheck(&stats), 0);

  time_limit_soft = never;
  time_limit_hard = 0;
  EXPECT_EQ(TimeCheck(&stats), 1);
  // Without a fail low the soft limit alone decides, even with the hard one used up.
  stats.root_fail_low = 0;
  EXPECT_EQ(TimeCheck(&stats), 0);
}

namespace {

int progress_calls = 0;
uint64_t progress_nodes = 0;
void HearProgress(const SearchStats*, uint64_t nodes, int) {
  progress_calls++;
  progress_nodes = nodes;
}

}  // namespace

// The reporter's progress hears the main search's clock checks, with the nodes of
// every thread, in timed and open-ended searches alike, and no helper's.
TEST_F(TimeTest, TheProgressReportHearsTheMainSearchAlone) {
  SearchStats stats{};
  stats.start_time = MilliTimer();
  stats.nodes = 100;
  stats.qnodes = 20;
  time_limit_soft = time_limit_hard = 1 << 30;
  helper_nodes[1].store(5);
  const SearchReporter hearing = {.progress = HearProgress};
  SetReporter(&hearing);
  EXPECT_EQ(TimeCheck(&stats), 0);
  EXPECT_EQ(progress_calls, 1);
  EXPECT_EQ(progress_nodes, 125u);
  SetFlag(analyze_mode, 1);
  EXPECT_EQ(TimeCheck(&stats), 0);
  SetFlag(analyze_mode, 0);
  EXPECT_EQ(progress_calls, 2);
  helper_index = 1;
  TimeCheck(&stats);
  helper_index = 0;
  EXPECT_EQ(progress_calls, 2);
  SetReporter(&silent_reporter);
  helper_nodes[1].store(0);
}
