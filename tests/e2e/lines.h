// Reading a program's output line by line: a line that matches, whole lines in order or in a row, a captured group.
#pragma once

#include <initializer_list>
#include <regex>
#include <string>

#include "e2e/interactive.h"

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
