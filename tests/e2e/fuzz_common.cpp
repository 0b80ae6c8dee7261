// The seeded draws, the positions sent and the readable output shared by the random protocol sessions.
#include "e2e/fuzz_common.h"

#include <cstdint>
#include <cstdio>

// Draws test input from a caller's generator and turns engine output into text a failure report
// can show. Each helper advances the same generator, so adding or reordering a draw changes the
// rest of a seeded session. Below takes a remainder, so n must be positive.
int Below(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
bool Chance(std::mt19937& rng, int percent) { return Below(rng, 100) < percent; }

namespace {

const char* const kFenLetters[] = {"p", "n", "b", "r", "q", "k", "P", "N", "B", "R", "Q",  "K", "1",
                                   "2", "7", "8", "9", "0", "/", " ", "w", "b", "-", "e3", "a", "h"};

}  // namespace

std::string RandomFen(std::mt19937& rng) {
  if (Chance(rng, 40)) return OneOf(rng, kKnownFens);
  // Of the draws that get here, 30% start from a known position, 28% (40% of the other 70%) from
  // an odd one and 42% from a bad one.
  std::string fen = Chance(rng, 30)   ? OneOf(rng, kKnownFens)
                    : Chance(rng, 40) ? OneOf(rng, kOddFens)
                                      : OneOf(rng, kBadFens);
  switch (Below(rng, 5)) {
    case 0:  // truncated anywhere
      // The new length is at most size - 1, so at least one character goes.
      if (!fen.empty()) fen.resize(Below(rng, static_cast<int>(fen.size())));
      break;
    case 1:  // a few characters changed
      for (int i = Below(rng, 3) + 1; i > 0 && !fen.empty(); i--)
        fen[Below(rng, static_cast<int>(fen.size()))] = OneOf(rng, kFenLetters)[0];
      break;
    default: break;
  }
  return fen;
}

std::string WithControlBytes(std::mt19937& rng, const std::string& word) {
  static const char kControlBytes[] = {'\0', '\x01', '\x07', '\x08', '\x0e', '\x1b', '\x1f', '\x7f'};
  std::string text = word;
  // The + 1 on the size lets a byte land after the last character.
  for (int n = Below(rng, 2) + 1; n > 0; n--)
    text.insert(static_cast<size_t>(Below(rng, static_cast<int>(text.size()) + 1)), 1,
                kControlBytes[Below(rng, static_cast<int>(sizeof kControlBytes))]);
  return text;
}

std::string ControlByteLine(const std::string& output) {
  int number = 1;
  size_t start = 0;
  for (size_t i = 0; i < output.size(); i++) {
    const unsigned char u = static_cast<unsigned char>(output[i]);
    if (u == '\n') {
      number++;
      start = i + 1;
    } else if ((u < 0x20 && u != '\t') || u == 0x7f) {
      // Without a later line end, npos - start is still huge, so substr runs to the end.
      return "line " + std::to_string(number) + ": " + Printable(output.substr(start, output.find('\n', i) - start));
    }
  }
  return "";
}

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Unsigned, so that byte 0xc3 prints as \xc3 and not sign-extended.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n' || (u >= 0x20 && u < 0x7f)) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    }
  }
  return out;
}
