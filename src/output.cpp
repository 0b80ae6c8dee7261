// The output routine shared by all threads, and the program's exit.
#include "output.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "globals.h"
#include "platform.h"

// The sanitizers' leak check runs from exit, which the program never calls
// (see FastExit): the builds that have it run it before the process ends.
// g++ marks AddressSanitizer builds only, clang++ LeakSanitizer ones too.
#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VANTREL_LEAK_CHECK 1
#endif
#endif
#ifdef VANTREL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif
// A build that records a profile writes it from exit, which the program never
// calls either: FastExit has it written first. (The compiler's own header
// declares it without C linkage for C++.)
#ifdef VANTREL_PROFILE_GENERATE
extern "C" void __gcov_dump();
#endif

namespace {

std::mutex output_mutex;
std::atomic<int> output_route{ROUTE_CONSOLE};

// Writes text to standard output; false when the reader is gone for good.
// Only a closed or failed channel counts: a write that would block is retried
// by the caller's next line.
bool WriteStdout(const char* text) {
  if (std::fputs(text, stdout) != EOF && std::fflush(stdout) != EOF) return true;
  const int error = errno;
  std::clearerr(stdout);
  return !ReaderIsGone(error);
}

// The status line, under the output lock: its text, how many columns of it
// stand drawn on the terminal now and whether beside standard output's text
// in mid-line, whether that output writes to the same terminal, the column
// it stopped at (0 at a line's start) and the terminal's width (0: unknown).
struct StatusLine {
  std::string text;
  size_t drawn = 0;
  bool beside = false;
  bool shares_terminal = false;
  size_t stdout_column = 0;
  size_t columns = 0;
};
StatusLine status_line;

void WriteStderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Blanks what stands drawn of the status line and returns to where it
// started: the line's start, or beside the output's text (by backspaces,
// which stay on the row).
void EraseStatus() {
  if (!status_line.drawn) return;
  const size_t n = status_line.drawn;
  const std::string back(status_line.beside ? n : 1, status_line.beside ? '\b' : '\r');
  WriteStderr(back + std::string(n, ' ') + back);
  status_line.drawn = 0;
}

// Whether the status line fits on the row after the output's text in
// mid-line, a blank between: the row's width is known, and the cursor does
// not stand at its end, waiting to wrap.
bool FitsBeside() {
  const size_t columns = status_line.columns, at = columns ? status_line.stdout_column % columns : 0;
  return columns && at && at + 1 + status_line.text.size() < columns;
}

// Draws the status line from the line's start, over what stands drawn of it
// and blanking what a shorter text leaves (the blanks then count as drawn);
// after the output's text when that stopped in mid-line on the same terminal,
// where it fits.
void DrawStatus() {
  if (status_line.text.empty()) return;
  if (status_line.shares_terminal && status_line.stdout_column) {
    EraseStatus();
    if (!FitsBeside()) return;
    WriteStderr(" " + status_line.text);
    status_line.drawn = status_line.text.size() + 1;
    status_line.beside = true;
    return;
  }
  const size_t left = status_line.drawn > status_line.text.size() ? status_line.drawn - status_line.text.size() : 0;
  WriteStderr("\r" + status_line.text + std::string(left, ' '));
  status_line.drawn = status_line.text.size() + left;
  status_line.beside = false;
}

// Moves the output's column on by text: a LF or a CR returns it to 0, a tab
// to the next multiple of eight.
void AdvanceColumn(const char* text) {
  constexpr size_t TAB_STOP = 8;
  size_t& column = status_line.stdout_column;
  for (const char* p = text; *p; p++)
    column = *p == '\n' || *p == '\r' ? 0 : *p == '\t' ? (column / TAB_STOP + 1) * TAB_STOP : column + 1;
}

// Writes text to standard output with the status line out of its way.
// Called under the output lock.
bool WriteStdoutBelowStatus(const char* text) {
  if (status_line.shares_terminal) EraseStatus();
  const bool written = WriteStdout(text);
  AdvanceColumn(text);
  if (status_line.shares_terminal) DrawStatus();
  return written;
}

#ifdef VANTREL_LEAK_CHECK
// LeakSanitizer's own status for a leak; AddressSanitizer's would be 1, the
// same as the engine's failures, which a test expecting one would not notice.
constexpr int LEAK_EXIT_STATUS = 23;
#endif

// The search thread is never joined; ending with _Exit skips the static
// destructors it might still be using. What that thread holds is on its
// stack or reachable from globals, which the leak check counts as in use.
[[noreturn]] void FastExit(int status) {
#ifdef VANTREL_LEAK_CHECK
  if (__lsan_do_recoverable_leak_check()) status = LEAK_EXIT_STATUS;
#endif
#ifdef VANTREL_PROFILE_GENERATE
  __gcov_dump();
#endif
  std::_Exit(status);
}

// The GUI closed the engine's output: nobody can see a move, so the engine
// ends as on quit (the note stays in the log). Called under the output lock.
[[noreturn]] void EndForLostOutput() {
  if (log_file) {
    std::fputs("standard output is closed: ending\n", log_file);
    std::fclose(log_file);
  }
  FastExit(0);
}

// Called under the output lock.
void WriteLog(const char* text) {
  if (!log_file) return;
  std::fputs(text, log_file);
  std::fflush(log_file);
}

}  // namespace

void SetOutputRoute(int route) { SetFlag(output_route, route); }

void Print(int flag, const char* text) {
  std::lock_guard<std::mutex> lock(output_mutex);
  const int route = Relaxed(output_route);
  const bool to_stdout = route == ROUTE_UCI ? flag == PRINT_UCI : route == ROUTE_CONSOLE || flag != PRINT_NOT_TO_GUI;
  WriteLog(text);
  if (to_stdout && !WriteStdoutBelowStatus(text)) EndForLostOutput();
}

void PrintF(int flag, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Print(flag, text);
}

void NoticeF(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const int route = Relaxed(output_route);
  if (route == ROUTE_UCI)
    PrintF(PRINT_UCI, "info string %s", text);
  else if (route == ROUTE_XBOARD)
    PrintF(PRINT_ALL, "# %s", text);
  else
    Print(PRINT_NOT_TO_GUI, text);
}

void SetStatusLine(const char* text, bool shares_terminal, int columns) {
  std::lock_guard<std::mutex> lock(output_mutex);
  status_line.text = text;
  status_line.shares_terminal = shares_terminal;
  status_line.columns = columns > 0 ? static_cast<size_t>(columns) : 0;
  if (status_line.text.empty())
    EraseStatus();
  else
    DrawStatus();
}

// Under the output lock: the ICS thread may be printing.
void CloseLogFile() {
  std::lock_guard<std::mutex> lock(output_mutex);
  if (log_file) {
    std::fclose(log_file);
    log_file = nullptr;
  }
}

void PrintStdout(const char* text) {
  std::lock_guard<std::mutex> lock(output_mutex);
  const int route = Relaxed(output_route);
  if (route == ROUTE_UCI) return;
  if (route == ROUTE_XBOARD)
    WriteLog(text);
  else if (!WriteStdoutBelowStatus(text))
    EndForLostOutput();
}

void StdoutF(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  PrintStdout(text);
}

void ExitProgram(int exit_status) {
  std::fflush(stdout);
  {
    // A job that ends the program leaves the terminal's line clean.
    std::lock_guard<std::mutex> lock(output_mutex);
    status_line.text.clear();
    EraseStatus();
  }
  FastExit(exit_status);
}
