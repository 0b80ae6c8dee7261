// Standard-input readers and small text helpers used by the command parsers.
#include "utils.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A word ReadInt read but could not use; the next read returns it.
std::string given_back;
// The line_ended state that belongs to given_back. ReadWord restores it along with the word, so
// LineEnded gives the same answer on the second reading.
bool given_back_ended_line = false;
// Whether the line ended right after the last word read.
bool line_ended = true;

// The text a byte read from the input stands for. A control byte that
// separates no words (a zero byte, an escape, a delete), echoed as it came,
// would end a reply early or reach the GUI raw: it is read as the four
// characters \xNN.
constexpr int BYTE_TEXT_SIZE = 5;  // \xNN and the terminator
const char* ByteText(int c, char (&text)[BYTE_TEXT_SIZE]) {
  if (std::iscntrl(c) && !std::isspace(c)) {
    std::snprintf(text, sizeof text, "\\x%02x", c);
  } else {
    text[0] = static_cast<char>(c);
    text[1] = '\0';
  }
  return text;
}

const char* AfterSign(const char* p) { return *p == '-' || *p == '+' ? p + 1 : p; }

// There is one slot, and an empty given_back means that nothing waits, so word must not be empty.
void GiveBack(const char* word, bool ended_line) {
  given_back = word;
  given_back_ended_line = ended_line;
}

}  // namespace

int ReadWord(char* word) {
  if (!given_back.empty()) {
    CopyBounded(word, given_back.c_str(), WORD_SIZE);
    line_ended = given_back_ended_line;
    given_back.clear();
    return 1;
  }
  int c = std::getchar();
  while (c != EOF && std::isspace(c)) c = std::getchar();
  if (c == EOF) return 0;
  int n = 0;
  char piece[BYTE_TEXT_SIZE];
  while (c != EOF && !std::isspace(c)) {
    for (const char* p = ByteText(c, piece); *p && n < WORD_SIZE - 1; p++) word[n++] = *p;
    c = std::getchar();
  }
  word[n] = '\0';
  line_ended = c == '\n' || c == EOF;
  return 1;
}

int ReadInt(int* value) {
  char word[WORD_SIZE];
  if (!ReadWord(word)) return 0;
  const char* p = AfterSign(word);
  if (!IsDigit(*p)) {
    GiveBack(word, line_ended);
    return 0;
  }
  *value = ParseLeadingInt(word);
  while (IsDigit(*p)) p++;
  // From "40/5" the value is 40 and "/5" waits as the next word, with the line state of the whole
  // word.
  if (*p) GiveBack(p, line_ended);
  return 1;
}

int ReadNumberWord(std::string* text) {
  char word[WORD_SIZE];
  if (!ReadWord(word)) return 0;
  const char* p = AfterSign(word);
  // Only the start is tested: "5:30", "-5" and ".5" pass, while a lone "-" or "." is given back.
  if (!IsDigit(*p) && !(*p == '.' && IsDigit(p[1]))) {
    GiveBack(word, line_ended);
    return 0;
  }
  *text = word;
  return 1;
}

int LineEnded() {
  if (!given_back.empty()) return given_back_ended_line;
  if (line_ended) return 1;
  // Blanks are dropped, but the character after them goes back, so a newline is still there for
  // ReadRestOfLine to consume.
  int c = std::getchar();
  while (c == ' ' || c == '\t' || c == '\r') c = std::getchar();
  if (c != EOF) std::ungetc(c, stdin);
  return c == '\n' || c == EOF;
}

std::string ReadRestOfLine() {
  std::string text;
  if (!given_back.empty()) {
    text = given_back;
    given_back.clear();
    if (given_back_ended_line) return text;
    text += ' ';
  } else if (line_ended) {
    return text;
  }
  char piece[BYTE_TEXT_SIZE];
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) text += ByteText(c, piece);
  line_ended = true;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) start++;
  return text.substr(start);
}

std::string ReadArgument() {
  char word[WORD_SIZE];
  if (!ReadWord(word)) return std::string();
  return word;
}

int ParseLeadingInt(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) text++;
  int sign = 1;
  if (*text == '-' || *text == '+') sign = *text++ == '-' ? -1 : 1;
  long long v = 0;
  while (IsDigit(*text)) v = ClampToInt(v * 10 + (*text++ - '0'));
  return ClampToInt(sign * v);
}

// size must be at least 1, as the terminator is written even when nothing is copied.
void CopyBounded(char* dst, const char* src, int size) {
  int n = 0;
  while (n < size - 1 && src[n]) {
    dst[n] = src[n];
    n++;
  }
  dst[n] = '\0';
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) i++;
    size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) j++;
    // Blanks at the end of the line leave j equal to i, and no empty word is added.
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}
