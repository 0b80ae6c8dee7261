// Shared by the random protocol sessions of both protocols: seeded draws, the positions they send, and their output made readable.
#pragma once

#include <cstddef>
#include <random>
#include <string>

// Draws from the session's seed; the same seed gives the same session.
int Below(std::mt19937& rng, int n);
bool Chance(std::mt19937& rng, int percent);

template <size_t N>
std::string OneOf(std::mt19937& rng, const char* const (&items)[N]) {
  return items[Below(rng, static_cast<int>(N))];
}

// Legal positions in plain fields: the engine must take them, and the checks
// know the game from them on.
inline const char* const kKnownFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1",
    "7k/8/6Q1/8/8/8/8/K7 b - - 0 1",
    "8/8/8/8/8/8/8/K6k w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 99 80",
    "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
};
// Taken or refused as the engine reads them; the XBoard board check does not follow them.
inline const char* const kOddFens[] = {
    // A side not to move in check.
    "k7/8/8/8/8/8/8/QQQQQQQK w - - 0 1",
    "qqqqqqqk/8/8/8/8/8/8/QQQQQQQK w - - 0 1",
    // Set-ups no game reaches: pawns on the last ranks, rights and an
    // en-passant square that do not fit the board, odd counters.
    "PPPPPPPP/k7/8/8/8/8/K7/pppppppp w - - 0 1",
    "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 b KQkq e3 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -5 -9",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 9999999999 99999999999",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "k7/8/8/8/8/8/8/K7 w - - 0 1 trailing words",
};
inline const char* const kBadFens[] = {
    "",
    "8/8/8/8/8/8/8/8 w - - 0 1",
    "KK6/8/8/8/8/8/8/k7 w - - 0 1",
    "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
    "k7/8/8/8/8/8/8/K6R w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w KQkq zz 0 1",
    "/////// w - - 0 1",
    "rnbqkbnr/pppppppp/44/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "w KQkq - 0 1",
    "        ",
};
// A position for the engine to set up: often a known one, else an odd or
// broken one, and now and then any of them cut short or with characters changed.
std::string RandomFen(std::mt19937& rng);

// The text with every byte but printable ones and line ends written as \xNN.
std::string Printable(const std::string& text);

// word with one or two control bytes that separate no words (a zero byte
// among them) put in anywhere: the engine must echo such a word whole.
std::string WithControlBytes(std::mt19937& rng, const std::string& word);
// The first line of output (with its number) that holds a control byte
// other than a tab, which no reply may hold; "" when none does.
std::string ControlByteLine(const std::string& output);
