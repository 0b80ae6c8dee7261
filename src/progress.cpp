// The progress line of a long batch job: counted, timed, throttled and drawn through the output's status line.
#include "progress.h"

#include <cstdio>

#include "output.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A terminal redrawn more often than this flickers and costs the job time.
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
constexpr int PROGRESS_TEXT_MAX = 256;
// Counts from here on are written short, with a k or M.
constexpr long SHORT_FROM = 10000;
constexpr double THOUSAND = 1000.0, MILLION = 1000000.0;
// Rates under this keep a decimal.
constexpr double WHOLE_RATE_FROM = 10.0;
constexpr long SECONDS_PER_MINUTE = 60, SECONDS_PER_HOUR = 3600;

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr));
#else
  return isatty(fileno(stderr));
#endif
}

// Whether standard output writes to the terminal standard error writes to.
bool StdoutSharesTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout));
#else
  struct stat out, err;
  return isatty(fileno(stdout)) && fstat(fileno(stdout), &out) == 0 && fstat(fileno(stderr), &err) == 0 &&
         out.st_rdev == err.st_rdev;
#endif
}

// The width of standard error's terminal; 0 when not known.
int TerminalColumns() {
#ifdef _WIN32
  return 0;
#else
  winsize size;
  return ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
#endif
}

// A count as it reads at a glance: 950, 12.3k, 4.5M.
void FormatCount(char* text, int size, double n) {
  if (n < SHORT_FROM)
    std::snprintf(text, size, "%.*f", n < WHOLE_RATE_FROM && n != static_cast<long>(n) ? 1 : 0, n);
  else if (n < MILLION)
    std::snprintf(text, size, "%.1fk", n / THOUSAND);
  else
    std::snprintf(text, size, "%.1fM", n / MILLION);
}

// Seconds as 45 s, 12:05 or 1:02:03.
void FormatDuration(char* text, int size, long seconds) {
  if (seconds < SECONDS_PER_MINUTE)
    std::snprintf(text, size, "%ld s", seconds);
  else if (seconds < SECONDS_PER_HOUR)
    std::snprintf(text, size, "%ld:%02ld", seconds / SECONDS_PER_MINUTE, seconds % SECONDS_PER_MINUTE);
  else
    std::snprintf(text, size, "%ld:%02ld:%02ld", seconds / SECONDS_PER_HOUR,
                  seconds % SECONDS_PER_HOUR / SECONDS_PER_MINUTE, seconds % SECONDS_PER_MINUTE);
}

}  // namespace

void FormatProgress(char* text, int size, const ProgressLine& line, long done, double elapsed) {
  // A count or a duration, and the same with its words.
  constexpr int FIELD = 24, PHRASE = 2 * FIELD;
  char count[FIELD], of[PHRASE] = "", rate[PHRASE] = "", left[PHRASE] = "";
  FormatCount(count, FIELD, static_cast<double>(done));
  if (line.total > 0) {
    char total[FIELD];
    FormatCount(total, FIELD, static_cast<double>(line.total));
    std::snprintf(of, PHRASE, "/%s", total);
  }
  if (done > 0 && elapsed > 0) {
    const double per_second = done / elapsed;
    char r[FIELD];
    FormatCount(r, FIELD, per_second);
    std::snprintf(rate, PHRASE, ", %s/s", r);
    if (line.total >= done) {
      char d[FIELD];
      FormatDuration(d, FIELD, static_cast<long>((line.total - done) / per_second + 0.5));
      std::snprintf(left, PHRASE, ", %s left", d);
    }
  }
  std::snprintf(text, size, "%s%s %s%s%s", count, of, line.unit, rate, left);
}

ProgressLine StartProgress(const char* unit, long total) {
  ProgressLine line;
  line.unit = unit;
  line.total = total;
  line.shown = StderrIsTerminal();
  line.shares_terminal = line.shown && StdoutSharesTerminal();
  line.columns = line.shown ? TerminalColumns() : 0;
  line.start = std::chrono::steady_clock::now();
  ShowProgress(line, 0);
  return line;
}

void ShowProgress(ProgressLine& line, long done) {
  if (!line.shown) return;
  const auto now = std::chrono::steady_clock::now();
  if (line.drawn && now - line.last_drawn < REDRAW_INTERVAL) return;
  line.drawn = true;
  line.last_drawn = now;
  char text[PROGRESS_TEXT_MAX];
  FormatProgress(text, sizeof text, line, done, std::chrono::duration<double>(now - line.start).count());
  SetStatusLine(text, line.shares_terminal, line.columns);
}

void EndProgress(ProgressLine& line) {
  if (!line.shown) return;
  SetStatusLine("", line.shares_terminal, line.columns);
  line.shown = false;
}
