// The progress line of a long batch job, drawn on standard error when it is a terminal.
#pragma once

#include <chrono>

// What one job's progress line holds: what it counts, of how many, since
// when, and whether it is drawn at all.
struct ProgressLine {
  const char* unit = "";
  long total = 0;                // 0 when not known
  bool shown = false;            // standard error is a terminal: the line is drawn
  bool shares_terminal = false;  // standard output writes to that terminal too
  int columns = 0;               // the terminal's width; 0 when not known
  std::chrono::steady_clock::time_point start, last_drawn;
  bool drawn = false;  // drawn once at least, so last_drawn holds
};

// Starts the line of a job that counts units (total 0 when unknown). Shows
// nothing unless standard error is a terminal.
ProgressLine StartProgress(const char* unit, long total);
// Redraws the line in place with done units done, their rate and the time
// left, at most a few times a second.
void ShowProgress(ProgressLine& line, long done);
// Clears the line: the terminal's line is left blank.
void EndProgress(ProgressLine& line);
// The line's text for done units after elapsed seconds: "3/11 positions,
// 2.1/s, 4 s left"; the total, the rate and the time left only when known.
void FormatProgress(char* text, int size, const ProgressLine& line, long done, double elapsed);
