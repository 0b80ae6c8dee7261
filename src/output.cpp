// The output routine shared by all threads, and the program's exit.
#include "output.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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
  if (to_stdout && !WriteStdout(text)) EndForLostOutput();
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
  else if (!WriteStdout(text))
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

void ExitProgram(int status) {
  std::fflush(stdout);
  FastExit(status);
}
