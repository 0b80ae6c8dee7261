// The seeded draws, the positions sent and the readable output shared by the random protocol sessions.
#include "e2e/fuzz_common.h"

#include <cstdint>
#include <cstdio>

// Gives 0 to n - 1; n must be above zero, as the remainder by zero is undefined. The raw generator
// output is fixed by the standard, unlike that of the library's distributions, so a seed repeats
// everywhere.
int Below(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
bool Chance(std::mt19937& rng, int percent) { return Below(rng, 100) < percent; }

namespace {

const char* const kFenLetters[] = {"p", "n", "b", "r", "q", "k", "P", "N", "B", "R", "Q", "K", "1", "2", "7",
                                   "8", "9", "0", "/", " ", "w", "b", "-", "e3", "a", "h"};

}  // namespace

std::string RandomFen(std::mt19937& rng) {
  if (Chance(rng, 40)) return OneOf(rng, kKnownFens);
  // Of the 60% that get here, 30% are known, 28% odd and 42% bad; two in five are then damaged.
  std::string fen =
      Chance(rng, 30) ? OneOf(rng, kKnownFens) : Chance(rng, 40) ? OneOf(rng, kOddFens) : OneOf(rng, kBadFens);
  switch (Below(rng, 5)) {
    case 0:  // truncated anywhere
      // The new length is at most size - 1, so something is always cut.
      if (!fen.empty()) fen.resize(Below(rng, static_cast<int>(fen.size())));
      break;
    case 1:  // a few characters changed
      for (int i = Below(rng, 3) + 1; i > 0 && !fen.empty(); i--)
        fen[Below(rng, static_cast<int>(fen.size()))] = OneOf(rng, kFenLetters)[0];
      break;
    default:
      break;
  }
  return fen;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte such as 0xc3 would otherwise print as ffffffc3.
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
