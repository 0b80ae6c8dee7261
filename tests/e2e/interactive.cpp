// The line-by-line session with a running program.
#include "e2e/interactive.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/run.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down and never goes below zero: 0.9 ms left gives 0, and so does a passed end. A negative
// result would make poll wait without limit.
int MillisecondsLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Session::Session(const std::string& program, const std::vector<std::string>& args)
    : Session(program, args, ScratchDir()) {}

Session::Session(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
    : Session(program, args, dir, Launch{}) {}

namespace {

// In the child: the limits, then the user; false when one cannot be had.
bool TakeLaunch(const Launch& launch) {
  // The limits come first because raising a hard limit needs the privilege that setuid gives up.
  for (const auto& [resource, value] : launch.limits) {
    const rlimit limit = {value, value};
    if (setrlimit(resource, &limit)) return false;
  }
  if (!launch.uid || geteuid() != 0) return true;
  // The user changes last: once root is gone, setgroups and setgid would be refused.
  return !setgroups(0, nullptr) && !setgid(static_cast<gid_t>(launch.uid)) && !setuid(launch.uid);
}

}  // namespace

Session::Session(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                 const Launch& launch)
    : program_(program), dir_(dir) {
  // A program that ended must show as a failed write, not end the tests.
  signal(SIGPIPE, SIG_IGN);
  int to_child[2], from_child[2];
  // Close-on-exec keeps the pipe ends out of this program and of those that other sessions start.
  // A program holding a copy of its own input's writing end would never see that input end. The
  // dup2 copies made in the child don't carry the flag.
  if (dir_.empty() || pipe2(to_child, O_CLOEXEC) || pipe2(from_child, O_CLOEXEC)) {
    ADD_FAILURE() << "cannot set up the pipes for " << program;
    broken_ = eof_ = true;
    return;
  }
  std::string err_path = dir_ + "/stderr.txt";
  crlf_ = WritesCrlf(program);
  std::vector<std::string> words = ProgramCommand(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change between here and execvp.
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The program starts as a GUI starts it, with SIGPIPE at its default.
    signal(SIGPIPE, SIG_DFL);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // chdir runs after the user change, so the launch's user must be able to enter dir_.
    if (err < 0 || dup2(to_child[0], 0) < 0 || dup2(from_child[1], 1) < 0 || dup2(err, 2) < 0 || !TakeLaunch(launch) ||
        chdir(dir_.c_str()))
      _exit(127);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and buffered output copied from the test process. Close then
    // returns 127 as the exit status.
    _exit(127);
  }
  // The parent drops the child's ends. With its own copy of the output's writing end still open,
  // read would never report the end of output.
  close(to_child[0]);
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start " << program;
    broken_ = eof_ = true;
  }
}

Session::~Session() {
  // Kill also reaps the program, so nothing more is written to the error file by it when the file
  // is checked below.
  if (pid_ > 0) Kill();
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (!dir_.empty()) ExpectNoSanitizerReport(Stderr(), program_);
}

void Session::Send(const std::string& line) {
  if (in_ < 0) return;
  std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    // The output is read while the input pipe is full: a program that
    // writes as it reads never blocks on both pipes at once.
    pollfd p[2] = {{in_, POLLOUT, 0}, {eof_ ? -1 : out_, POLLIN, 0}};
    const int ready = poll(p, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && p[1].revents) ReadSome(0);
    // An error on the input pipe sets revents too, so a program that is gone reaches the write,
    // which fails and ends the loop.
    if (ready > 0 && !p[0].revents) continue;
    ssize_t n = write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "cannot send \"" << line << "\": the program no longer reads\noutput so far:\n" << all_;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// True means only that the output has not ended: a timeout or an interrupted call returns it with
// nothing read, so callers watch their own deadline.
bool Session::ReadSome(int timeout_ms) {
  if (eof_) return false;
  pollfd p = {out_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return true;
  char buf[4096];
  ssize_t n = read(out_, buf, sizeof buf);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    eof_ = true;
    // No LF can follow any more, so the held CR is ordinary output.
    if (held_cr_) {
      pending_ += '\r';
      all_ += '\r';
    }
    return false;
  }
  std::string text(buf, static_cast<size_t>(n));
  if (crlf_) {
    // A CR at the end of a read may begin a CRLF that the next read ends.
    if (held_cr_) text.insert(text.begin(), '\r');
    // With reads of "a\r" and "\nb", the first adds "a" and holds the CR; the second becomes
    // "\r\nb" and adds "\nb".
    text = LfLines(text);
    held_cr_ = !text.empty() && text.back() == '\r';
    if (held_cr_) text.pop_back();
  }
  pending_ += text;
  all_ += text;
  return true;
}

template <class Matches>
std::string Session::WaitForLine(Matches matches, const std::string& what, std::chrono::seconds deadline) {
  if (broken_) return "";
  const Clock::time_point end = Clock::now() + deadline;
  size_t scanned = 0;  // pending_ up to here holds whole lines that did not match
  for (;;) {
    // Only whole lines are tested; a partial one stays in pending_ until its newline arrives.
    // Lines after the match stay for the next wait.
    for (size_t nl; (nl = pending_.find('\n', scanned)) != std::string::npos; scanned = nl + 1) {
      if (matches(pending_.substr(scanned, nl - scanned))) {
        std::string text = pending_.substr(0, nl + 1);
        pending_.erase(0, nl + 1);
        return text;
      }
    }
    int left = MillisecondsLeft(end);
    if (left == 0 || !ReadSome(left)) break;
  }
  broken_ = true;
  ADD_FAILURE() << (eof_ ? "output ended" : "deadline passed") << " before a line with " << what << "\noutput so far:\n"
                << all_ << "\nstandard error:\n"
                << Stderr();
  return "";
}

std::string Session::WaitFor(const std::regex& line, std::chrono::seconds deadline) {
  return WaitForLine([&](const std::string& l) { return std::regex_search(l, line); }, "the pattern", deadline);
}

std::string Session::WaitFor(const std::string& substring, std::chrono::seconds deadline) {
  return WaitForLine([&](const std::string& l) { return l.find(substring) != std::string::npos; },
                     "\"" + substring + "\"", deadline);
}

int Session::Close(std::chrono::seconds deadline) { return Finish(true, deadline); }

int Session::EndInput(std::chrono::seconds deadline) { return Finish(false, deadline); }

int Session::Finish(bool quit, std::chrono::seconds deadline) {
  if (pid_ <= 0) return -1;
  if (in_ >= 0) {
    if (quit) Send("quit");
    close(in_);
    in_ = -1;
  }
  // One deadline covers both draining the output and waiting for the exit.
  const Clock::time_point end = Clock::now() + deadline;
  // Keep reading so that a program writing its last words never blocks on a full pipe.
  while (!eof_ && MillisecondsLeft(end) > 0) ReadSome(MillisecondsLeft(end));
  return WaitExit(end);
}

int Session::CloseOutput(std::chrono::seconds deadline, const std::string& then) {
  if (pid_ <= 0) return -1;
  if (out_ >= 0) close(out_);
  out_ = -1;
  // With eof_ set, Send polls the input alone and ReadSome never touches the closed descriptor;
  // broken_ makes later waits return at once.
  eof_ = broken_ = true;
  if (!then.empty()) Send(then);
  return WaitExit(Clock::now() + deadline);
}

// waitpid has no timeout, so the exit is polled every 10 ms. The status is checked before the
// deadline, so a program that has already ended is recognised even with no time left.
int Session::WaitExit(Clock::time_point end) {
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Once reaped, the id may be reused; clearing it keeps the destructor from killing another
      // process.
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      ADD_FAILURE() << "the program ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                    << "\nstandard error:\n"
                    << Stderr();
      return -1;
    }
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      return -1;
    }
    if (MillisecondsLeft(end) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the program did not exit by the deadline\noutput so far:\n" << all_;
  Kill();
  return -1;
}

void Session::Pause(std::chrono::milliseconds time) {
  const Clock::time_point end = Clock::now() + time;
  while (MillisecondsLeft(end) > 0 && ReadSome(MillisecondsLeft(end))) {
  }
}

// Needs pid_ above zero: kill with -1 would signal every process the tests may signal.
void Session::Kill() {
  kill(pid_, SIGKILL);
  int status;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::string Session::Stderr() const { return ReadFile(dir_ + "/stderr.txt"); }

long Session::PeakResidentKib() const {
  const std::string status = ReadFile("/proc/" + std::to_string(pid_) + "/status");
  // The 6 skips "VmHWM:"; strtol then passes the blanks and stops at the unit. Call this before
  // the exit is collected, as pid_ is -1 afterwards.
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

std::string LastLine(const std::string& text) {
  size_t end = text.size();
  if (end && text[end - 1] == '\n') end--;
  // For "a\nb\n", end drops to 3, the search from 2 finds the newline at 1, and "b" is returned.
  // For "\n" alone, end is 0 and the newline found is not before it, so the result is empty.
  size_t start = text.rfind('\n', end ? end - 1 : 0);
  start = (start == std::string::npos || start >= end) ? 0 : start + 1;
  return text.substr(start, end - start);
}
