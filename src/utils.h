// Reading words and integers from standard input, and bounded text helpers.
#pragma once

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// A decimal digit, for any char (a negative one too).
inline bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

// Size of the command word buffer, terminator included.
constexpr int WORD_SIZE = 260;

// Reads the next whitespace-delimited word into word (WORD_SIZE bytes); the
// part of a longer word that does not fit is skipped. 0 at end of input.
// A control byte that is no blank (a zero byte, say) is read as the text
// \xNN (hexadecimal), so that a word echoed in a reply keeps its line whole.
int ReadWord(char* word);
// Reads a decimal integer the way the protocol sends them: the next word, an
// optional sign and digits. What follows the digits in the word, or the whole
// word when it holds no number, is read as the next word. Returns 1 and sets
// *value when there were digits, else 0.
int ReadInt(int* value);
// Reads the next word when it is a number as the clock commands write them
// (digits, a sign, a point or a colon, starting with a digit, a sign or a
// point); any other word is left to be read as the next word. Returns 1 and
// sets *text when it was a number, else 0.
int ReadNumberWord(std::string* text);
// 1 when nothing but blanks is left on the line of the last word read.
int LineEnded();
// The rest of the current line (after the last word read), without the
// blanks around it; control bytes as ReadWord reads them.
std::string ReadRestOfLine();
// Reads one argument word; an empty word at end of input.
std::string ReadArgument();
// v limited to the int range.
inline int ClampToInt(long long v) { return static_cast<int>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v); }
// Decimal value of the leading sign and digits of text; 0 when there are none.
// Values beyond the int range are clamped.
int ParseLeadingInt(const char* text);
// The words of line, split at blanks of any kind.
std::vector<std::string> SplitWords(const std::string& line);
// Copies at most size - 1 characters of src and terminates dst.
void CopyBounded(char* dst, const char* src, int size);

// The entry of a command table (records with a word field) for word, or
// nullptr: both front ends look their commands up this way.
template <typename Entry, size_t Count>
const Entry* FindCommand(const Entry (&table)[Count], const char* word) {
  for (const Entry& entry : table)
    if (!std::strcmp(entry.word, word)) return &entry;
  return nullptr;
}
