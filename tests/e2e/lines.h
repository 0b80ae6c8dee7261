// Reading a program's output line by line: a line that matches, whole lines in order or in a row, a captured group.
#pragma once

#include <chrono>
#include <initializer_list>
#include <regex>
#include <string>

#include "e2e/interactive.h"
#include "e2e/run.h"

// Where the first line of text that matches re starts (the regex is searched
// within the line, without its newline), or npos.
inline size_t FindLine(const std::string& text, const std::regex& re) {
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    if (std::regex_search(text.substr(start, nl - start), re)) return start;
  return std::string::npos;
}

inline bool HasLine(const std::string& text, const std::regex& re) { return FindLine(text, re) != std::string::npos; }

inline bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Whether lines (whole lines, each with its newline) stand in text one after
// the other, the first from the start of a line.
inline bool HasLines(const std::string& text, const std::string& lines) {
  for (size_t at = text.find(lines); at != std::string::npos; at = text.find(lines, at + 1))
    if (at == 0 || text[at - 1] == '\n') return true;
  return false;
}

// Whether text ends with lines (whole lines, each with its newline).
inline bool EndsWithLines(const std::string& text, const std::string& lines) {
  return EndsWith(text, lines) && (text.size() == lines.size() || text[text.size() - lines.size() - 1] == '\n');
}

// Whether text holds these whole lines in this order, other lines between
// them or not: the search thread's lines may come between those of the
// command thread.
inline bool LinesInOrder(const std::string& text, std::initializer_list<std::string> lines) {
  auto expected = lines.begin();
  size_t start = 0;
  for (size_t nl; expected != lines.end() && (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    if (text.compare(start, nl - start, *expected) == 0) expected++;
  return expected == lines.end();
}

// The first group of re in the last line of text.
inline std::string Captured(const std::string& text, const std::regex& re) {
  std::smatch m;
  std::string line = LastLine(text);
  return std::regex_search(line, m, re) ? m[1].str() : "";
}

inline const std::regex kMove("^move (\\S+)$");
inline const std::regex kPonder("^=== ANALYZING (\\S+) ===$");

// The session's log, which after xboard alone holds the engine's commentary.
inline std::string Log(const Session& s) { return ReadFile(s.Dir() + "/logfile.00"); }

inline int CountLines(const std::string& text, const std::regex& re) {
  int n = 0;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    n += std::regex_search(text.substr(start, nl - start), re);
  return n;
}

// The last line of text that matches re, "" when none does.
inline std::string LastMatchingLine(const std::string& text, const std::regex& re) {
  std::string last;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    if (std::regex_search(text.substr(start, nl - start), re)) last = text.substr(start, nl - start);
  return last;
}

// Waits until the session's log holds count lines that match re, reading the
// program's output meanwhile, and returns the last of them; "" when 30 s
// pass first. Only a hang takes that long.
inline std::string WaitForLogLine(Session& s, const std::regex& re, int count = 1) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (std::string log = Log(s); CountLines(log, re) < count; log = Log(s)) {
    if (std::chrono::steady_clock::now() >= end) return "";
    s.Pause(std::chrono::milliseconds(10));
  }
  return LastMatchingLine(Log(s), re);
}

// The engine plays White's first move with pondering on; returns the reply
// it predicts and ponders on. After xboard only the log names it.
inline std::string PlayFirstMoveAndPonder(Session& s, bool after_xboard = false) {
  const int ponders = CountLines(Log(s), kPonder);
  s.Send("new");
  s.Send("hard");
  s.Send("st 1");
  s.Send("go");
  s.WaitFor(kMove);
  if (after_xboard) return Captured(WaitForLogLine(s, kPonder, ponders + 1), kPonder);
  return Captured(s.WaitFor(kPonder), kPonder);
}
