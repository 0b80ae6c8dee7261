// End-to-end: the engine pinned to one core beside busy loops still moves soon after its time limit, timed from outside.
#include <sched.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/interactive.h"

namespace {

using Clock = std::chrono::steady_clock;

// Busy loops on the engine's core: it gets a seventh of it, as on a small
// machine running several matches at once.
constexpr int BUSY_LOOPS = 6;
// No busy loop outlives this, whatever becomes of the test.
constexpr int BUSY_LOOP_MAX_SECONDS = 100;
// Moves played, each timed from the limit's announcement to the move.
constexpr int MOVES = 12;
// Sharing the core, the engine may wait a few of the scheduler's time slices
// to run again once its limit has passed: moves here come up to about 20 ms
// late, in the sanitized and checked build too. With the clock read every
// 50,000 nodes nearly every move came 60 to 210 ms late (over a second in the
// sanitized build); a search that went on after it was stopped made moves of
// the sanitized build up to 230 ms late.
constexpr double MAX_OVERSHOOT_MS = 60;

// 0.2 s left and a second a move: the budget, 50 ms, is what the clock leaves
// beyond the reserve, the same for the soft and the hard limit, as when a
// game's clock runs low; short enough that a search reading the clock seldom
// is late on every move.
const char* const kLevel = "level 0 1 1";
const char* const kTimeLeft = "20";
// A middlegame the engine plays on against itself.
const char* const kMiddlegame = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9";

const std::regex kSoftLimit("^soft time limit: (\\d+)$");
const std::regex kHardLimit("^hard time limit: (\\d+)$");
const std::regex kMove("^move \\S+$");

// The first group of re in the first line of text that has it, or -1.
int Number(const std::string& text, const std::regex& re) {
  std::istringstream lines(text);
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, m, re)) return std::atoi(m[1].str().c_str());
  return -1;
}

std::string InPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

// The cores this process may run on.
std::vector<int> AllowedCores() {
  cpu_set_t set;
  std::vector<int> cores;
  if (sched_getaffinity(0, sizeof set, &set)) return cores;
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &set)) cores.push_back(c);
  return cores;
}

// A core of this test's alone, claimed by a lock file that other test runs
// (of other builds, side by side) look for too: each crowds a core of its
// own, else they would crowd one core together and time each other. The
// claim ends with the object or the process. The first allowed core is left
// to the test itself, which times the engine from it.
class CoreClaim {
 public:
  explicit CoreClaim(const std::vector<int>& cores) : core_(cores.back()) {
    for (size_t i = cores.size(); i-- > 1 && fd_ < 0;) TryCore(cores[i], LOCK_EX | LOCK_NB);
    // Every core is claimed: wait for the last one.
    if (fd_ < 0) TryCore(cores.back(), LOCK_EX);
  }
  ~CoreClaim() {
    if (fd_ >= 0) close(fd_);
  }
  CoreClaim(const CoreClaim&) = delete;
  CoreClaim& operator=(const CoreClaim&) = delete;
  int Core() const { return core_; }

 private:
  void TryCore(int core, int how) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vantrel-clock-core-" + std::to_string(core) + ".lock")).string();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) return;
    if (flock(fd, how) != 0) {
      close(fd);
      return;
    }
    fd_ = fd;
    core_ = core;
  }
  int fd_ = -1;
  int core_;
};

// Child processes spinning on one core. They are killed when this goes, and
// by the kernel should the test process end first.
class BusyLoops {
 public:
  BusyLoops(int core, int count) {
    const pid_t parent = getpid();
    for (int i = 0; i < count; i++) {
      pid_t pid = fork();
      if (pid == 0) Spin(core, parent);
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyLoops() { Stop(); }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

  // How many still spin: one that ended early left the engine more of the core.
  int Running() const {
    int n = 0;
    for (pid_t pid : pids_) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == 0) n++;
    }
    return n;
  }
  void Stop() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) {
      int status;
      waitpid(pid, &status, 0);
    }
    pids_.clear();
  }

 private:
  [[noreturn]] static void Spin(int core, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    if (sched_setaffinity(0, sizeof set, &set)) _exit(1);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(BUSY_LOOP_MAX_SECONDS);
    while (Clock::now() < end) {
    }
    _exit(0);
  }

  std::vector<pid_t> pids_;
};

}  // namespace

TEST(Clock, MovesSoonAfterTheLimitOnACrowdedCore) {
  const std::string taskset = InPath("taskset");
  if (taskset.empty()) GTEST_SKIP() << "taskset is not installed: the engine cannot be pinned to a core";
  const std::vector<int> cores = AllowedCores();
  if (cores.size() < 2)
    GTEST_SKIP() << "one core only: the test needs one for the engine and its busy loops and another to time it";
  const CoreClaim claim(cores);
  const std::string core = std::to_string(claim.Core());

  // At a terminal, where the budget's lines reach standard output and time
  // each search from its start.
  Session s(taskset, {"-c", core, VANTREL_BIN});
  // As XBoard starts a game: new clears the hash tables and so brings in
  // their pages now. A search that touched them first could stall on that far
  // longer than any reading of the clock can help.
  s.Send("new");
  s.Send("ping 1");
  s.WaitFor("pong 1");
  // Started once the engine is up and its tables are in: only the searches are timed.
  BusyLoops loops(claim.Core(), BUSY_LOOPS);
  s.Send(kLevel);
  s.Send("force");
  s.Send(std::string("setboard ") + kMiddlegame);

  std::vector<double> overshoots;
  int at_limit = 0;
  for (int i = 0; i < MOVES; i++) {
    s.Send(std::string("time ") + kTimeLeft);
    s.Send(std::string("otim ") + kTimeLeft);
    s.Send("go");
    const std::string limits = s.WaitFor(kHardLimit);
    const Clock::time_point start = Clock::now();
    s.WaitFor(kMove);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const int soft = Number(limits, kSoftLimit), hard = Number(limits, kHardLimit);
    ASSERT_GT(hard, 0) << limits;
    ASSERT_EQ(soft, hard) << "the clock set must give one limit, or the search stops at the soft one\n" << limits;
    overshoots.push_back(ms - hard);
    if (ms >= hard) at_limit++;
  }
  EXPECT_EQ(loops.Running(), BUSY_LOOPS);
  loops.Stop();
  EXPECT_EQ(s.Close(), 0);

  std::ostringstream list;
  for (double o : overshoots) list << " " << static_cast<int>(o);
  const double worst = *std::max_element(overshoots.begin(), overshoots.end());
  std::printf("worst overshoot %.1f ms on core %s beside %d busy loops; each move, ms:%s\n", worst, core.c_str(),
              BUSY_LOOPS, list.str().c_str());
  if (at_limit == 0) GTEST_SKIP() << "every search ended before its limit: nothing was measured";
  EXPECT_LT(worst, MAX_OVERSHOOT_MS) << "each move's overshoot, ms:" << list.str();
}
