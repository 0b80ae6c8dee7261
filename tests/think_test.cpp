// The idle notice to a chess server.
#include <gtest/gtest.h>

#include <string>

#include "globals.h"
#include "think.h"
#include "time.h"

namespace {

std::string NoticeAfterIdle(int idle_ms) {
  const int saved = last_input_time;
  last_input_time = MilliTimer() - idle_ms;
  testing::internal::CaptureStdout();
  IcsIdleCheck();
  last_input_time = saved;
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Think, TheServerIsToldOnlyAfterTenMinutesWithoutInput) {
  EXPECT_EQ(NoticeAfterIdle(0), "");
  EXPECT_EQ(NoticeAfterIdle(ICS_IDLE_MS - 1000), "");
  EXPECT_EQ(NoticeAfterIdle(ICS_IDLE_MS + 1000), "tellics gameend\n");
}
