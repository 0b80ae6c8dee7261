// The idle notice to a chess server.
#include <gtest/gtest.h>

#include <string>

#include "globals.h"
#include "xboard.h"
#include "time.h"

namespace {

std::string NoticeAfterIdle(int idle_ms, int on_server = 1) {
  const int saved = last_input_time, saved_ics = ics;
  last_input_time = MilliTimer() - idle_ms;
  ics = on_server;
  testing::internal::CaptureStdout();
  IcsIdleCheck();
  last_input_time = saved;
  ics = saved_ics;
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Think, TheServerIsToldOnlyAfterTenMinutesWithoutInput) {
  EXPECT_EQ(NoticeAfterIdle(0), "");
  EXPECT_EQ(NoticeAfterIdle(ICS_IDLE_MS - 1000), "");
  EXPECT_EQ(NoticeAfterIdle(ICS_IDLE_MS + 1000), "tellics gameend\n");
  // "ics -": a game on this machine, no server to tell.
  EXPECT_EQ(NoticeAfterIdle(ICS_IDLE_MS + 1000, 0), "");
}
