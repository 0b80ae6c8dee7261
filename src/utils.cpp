// Standard-input readers and small text helpers used by the command parsers.
#include "utils.h"

#include <cctype>
#include <climits>
#include <cstdio>

int ReadWord(char* word) {
  int c = std::getchar();
  while (c != EOF && std::isspace(c)) c = std::getchar();
  if (c == EOF) return 0;
  int n = 0;
  while (c != EOF && !std::isspace(c)) {
    if (n < WORD_SIZE - 1) word[n++] = static_cast<char>(c);
    c = std::getchar();
  }
  word[n] = '\0';
  return 1;
}

namespace {

long long Clamp(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v; }

}  // namespace

int ReadInt(int* value) {
  int c = std::getchar();
  while (c != EOF && std::isspace(c)) c = std::getchar();
  int sign = 1;
  if (c == '-' || c == '+') {
    if (c == '-') sign = -1;
    c = std::getchar();
  }
  if (c == EOF || !std::isdigit(c)) {
    if (c != EOF) std::ungetc(c, stdin);
    return 0;
  }
  long long v = 0;
  while (c != EOF && std::isdigit(c)) {
    v = Clamp(v * 10 + (c - '0'));
    c = std::getchar();
  }
  if (c != EOF) std::ungetc(c, stdin);
  *value = static_cast<int>(Clamp(sign * v));
  return 1;
}

int ParseLeadingInt(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) text++;
  int sign = 1;
  if (*text == '-' || *text == '+') sign = *text++ == '-' ? -1 : 1;
  long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*text))) v = Clamp(v * 10 + (*text++ - '0'));
  return static_cast<int>(Clamp(sign * v));
}

void CopyBounded(char* dst, const char* src, int size) {
  int n = 0;
  while (n < size - 1 && src[n]) {
    dst[n] = src[n];
    n++;
  }
  dst[n] = '\0';
}
