// Reading a program's output line by line: a line that matches, lines in order, a captured group.
#pragma once

#include <initializer_list>
#include <regex>
#include <string>

#include "e2e/interactive.h"

inline bool HasLine(const std::string& text, const std::regex& re) {
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    if (std::regex_search(text.substr(start, nl - start), re)) return true;
  return false;
}

inline bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Whether text holds these lines in this order, other lines between them or
// not: the search thread's lines may come between those of the command
// thread. A reply of the command thread may also come in the middle of a
// thinking line (the engine writes those in two pieces): a line that ends
// with the expected one counts.
inline bool LinesInOrder(const std::string& text, std::initializer_list<std::string> lines) {
  auto expected = lines.begin();
  size_t start = 0;
  for (size_t nl; expected != lines.end() && (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    if (EndsWith(text.substr(start, nl - start), *expected)) expected++;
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

// The engine plays White's first move with pondering on (in either mode);
// returns the reply it predicts and ponders on.
inline std::string PlayFirstMoveAndPonder(Session& s) {
  s.Send("new");
  s.Send("hard");
  s.Send("st 1");
  s.Send("go");
  s.WaitFor(kMove);
  return Captured(s.WaitFor(kPonder), kPonder);
}
