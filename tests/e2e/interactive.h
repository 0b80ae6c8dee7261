// A running program driven line by line: commands go to its standard input while its output is read as it comes.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <regex>
#include <string>
#include <utility>
#include <vector>

// How a session's program is started besides its arguments and folder.
struct Launch {
  // When the tests run as root: the user id the program runs as (in the
  // group of the same number, with no other groups), so that file
  // permissions and per-user limits apply to it; 0 runs it as the tests run.
  uid_t uid = 0;
  // Resource limits (setrlimit's resource, value), each soft and hard.
  std::vector<std::pair<int, rlim_t>> limits;
};

class Session {
 public:
  // Starts program (or what the environment puts in its place, see
  // ProgramCommand) with args in a fresh scratch directory; standard error goes
  // to a file there. A sanitizer's report in it fails the test when the
  // session ends.
  explicit Session(const std::string& program, const std::vector<std::string>& args = {});
  // The same in a directory prepared beforehand (a book in it, say).
  Session(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
  // The same started as launch says. The standard error file is opened
  // before the user changes.
  Session(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
          const Launch& launch);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Writes line and a newline, reading the output meanwhile when the
  // program does not read its input.
  void Send(const std::string& line);
  // Reads until a whole output line matches (the regex is searched within the
  // line, without its newline) and returns the output from where the last
  // wait stopped to the end of that line. A deadline passed or an ended
  // output fails the test; the session is then broken and later waits return
  // "" at once.
  std::string WaitFor(const std::regex& line, std::chrono::seconds deadline = std::chrono::seconds(30));
  std::string WaitFor(const std::string& substring, std::chrono::seconds deadline = std::chrono::seconds(30));
  // Sends quit, closes standard input and waits for the exit; a program that
  // does not end by the deadline is killed and fails the test. Returns the
  // exit status, or -1 when the program did not exit by itself.
  int Close(std::chrono::seconds deadline = std::chrono::seconds(30));
  // The same without quit: only the end of its input tells the program to stop.
  int EndInput(std::chrono::seconds deadline = std::chrono::seconds(30));
  // Closes only the reading end of the program's output, as a GUI that went
  // away, and waits for the exit with its input still open; returns the exit
  // status, or -1 when it did not end by the deadline (it is then killed).
  // then, when given, is sent once the output is closed: a command whose
  // reply finds the output gone.
  int CloseOutput(std::chrono::seconds deadline = std::chrono::seconds(30), const std::string& then = "");
  // Reads output for the given time, so that a program that writes a lot
  // never blocks on a full pipe; what is read is kept for the next wait.
  void Pause(std::chrono::milliseconds time);

  // Everything read from standard output so far, and the standard error file.
  const std::string& Output() const { return all_; }
  const std::string& Dir() const { return dir_; }
  std::string Stderr() const;
  // The most memory the program has held resident so far, in KiB (VmHWM
  // from /proc); -1 when it cannot be read.
  long PeakResidentKib() const;

 private:
  template <class Matches>
  std::string WaitForLine(Matches matches, const std::string& what, std::chrono::seconds deadline);
  // Reads what is available within timeout_ms; false at end of output.
  bool ReadSome(int timeout_ms);
  int Finish(bool quit, std::chrono::seconds deadline);
  int WaitExit(std::chrono::steady_clock::time_point end);
  void Kill();

  std::string program_;
  std::string dir_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool broken_ = false, eof_ = false;
  // A Windows program's lines end in CRLF, read as LF; a CR last in a read
  // waits for the next one.
  bool crlf_ = false;
  bool held_cr_ = false;
  std::string pending_;  // read but not yet returned by a wait
  std::string all_;
};

// The last line of text, without its newline.
std::string LastLine(const std::string& text);
