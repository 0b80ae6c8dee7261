// Opening book: building book.dat from PGN, its bytes, probing sound and damaged files, and choosing book moves.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apply.h"
#include "book.h"
#include "ci.h"
#include "fixtures.h"
#include "legal.h"
#include "notation.h"
#include "output.h"
#include "xboard.h"

namespace {

constexpr uint64_t START_KEY = 0x42A7E3D1264A10AFULL;

// A game of 34 half-moves with no position repeated.
const char* const kRuyLopez =
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8\n"
    "10. d4 Nbd7 11. c4 c6 12. cxb5 axb5 13. Nc3 Bb7 14. Bg5 b4 15. Nb1 h6 16. Bh4 c5 17. dxe5 Nxe4 1-0\n";

// Runs a test in a fresh working directory (book.dat is written there) and
// leaves no book file open behind it.
struct ScratchCwd {
  std::filesystem::path dir, old;
  ScratchCwd() {
    EnsureTables();
    char tmpl[] = "/tmp/vantrel-book-XXXXXX";
    dir = mkdtemp(tmpl);
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  ~ScratchCwd() {
    if (book_file) std::fclose(book_file);
    book_file = nullptr;
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Build {
  int status;
  std::string out;
};

Build BuildBook(const std::string& pgn) {
  WriteText("games.pgn", pgn);
  testing::internal::CaptureStdout();
  int status = ProcessPGN("games.pgn");
  return {status, testing::internal::GetCapturedStdout()};
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += text;
  return out;
}

std::string Game(const std::string& moves) { return "[Event \"t\"]\n[Result \"*\"]\n\n" + moves + "\n"; }

// The records of book.dat as read back.
std::vector<BookEntry> BookRecords() {
  std::string bytes = ReadBytes(BOOK_NAME);
  std::vector<BookEntry> out;
  for (size_t at = BOOK_HEADER_SIZE; at + BOOK_ENTRY_SIZE <= bytes.size(); at += BOOK_ENTRY_SIZE) {
    BookEntry e;
    DecodeBookEntry(reinterpret_cast<const unsigned char*>(bytes.data() + at), &e);
    out.push_back(e);
  }
  return out;
}

int32_t BookCount() {
  std::string bytes = ReadBytes(BOOK_NAME);
  if (bytes.size() < 4) return -1;
  BookEntry e{};
  unsigned char head[BOOK_ENTRY_SIZE] = {};
  for (int i = 0; i < 4; i++) head[28 + i] = static_cast<unsigned char>(bytes[i]);
  DecodeBookEntry(head, &e);
  return static_cast<int32_t>(e.count);
}

void AppendLittle(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A record as laid out on disk: key, reserved bytes (only byte 13 is 1), count at 28.
std::string RecordBytes(uint64_t key, uint32_t count) {
  std::string r;
  AppendLittle(&r, key, 8);
  r += std::string("\0\0\0\0\0\1\0\0", 8);
  r += std::string(12, '\0');
  AppendLittle(&r, count, 4);
  return r;
}

uint64_t KeyOf(const char* fen) { return FromFen(fen).hash_key; }

const char* const kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// Names in a directory, sorted.
std::vector<std::string> DirectoryFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FilesHere() { return DirectoryFiles("."); }

// The book move offered in pos, or 0.
int BookMoveIn(Position* pos) {
  mptr[0] = move_stack;
  mptr[1] = GenLegalMoves(mptr[0], pos, 1, 1);
  Move* m = BookMove(pos);
  return m ? m->move : 0;
}

// The moves of a move text, in order, as they are played from the start.
std::vector<int> GameMoves(const char* text) {
  std::vector<int> moves;
  Position pos = FromFen(START_FEN);
  std::istringstream words(text);
  std::string w;
  while (words >> w) {
    size_t letter = w.find_first_of("abcdefghKQRBNO");
    if (letter == std::string::npos) continue;
    Move m = {ParseMove(w.c_str() + letter, &pos), 0};
    if (!m.move) continue;
    moves.push_back(m.move);
    ApplyMove(&pos, &m);
  }
  return moves;
}

}  // namespace

TEST(BookBuild, CopiesOfOneGameMergeIntoThirtyRecordsPlayableFromTenCopies) {
  struct Case {
    int copies;
    bool playable;
  };
  for (Case c : {Case{10, true}, Case{9, false}}) {
    ScratchCwd cwd;
    Build b = BuildBook(Repeat(Game(kRuyLopez) + "\n", c.copies));
    ASSERT_EQ(b.status, 0);
    int records = 30 * c.copies;
    EXPECT_NE(b.out.find("done, tagged " + std::to_string(records - 30) + " of " + std::to_string(records) +
                         " records.\n"),
              std::string::npos)
        << b.out;
    EXPECT_EQ(BookCount(), 30);
    std::vector<BookEntry> recs = BookRecords();
    ASSERT_EQ(recs.size(), 30u);
    for (const BookEntry& e : recs) EXPECT_EQ(e.count, static_cast<uint32_t>(c.copies));
    // Along the game every position of the first 30 half-moves offers the game's move, or nothing.
    std::vector<int> moves = GameMoves(kRuyLopez);
    Position pos = FromFen(START_FEN);
    for (int ply = 0; ply < 32; ply++) {
      int expected = c.playable && ply < 30 ? moves[ply] : 0;
      EXPECT_EQ(BookMoveIn(&pos), expected) << "copies " << c.copies << " ply " << ply;
      Move m = {moves[ply], 0};
      ApplyMove(&pos, &m);
    }
  }
}

// Nothing to build from never replaces a book: the job ends with a reason
// and book.dat keeps its bytes.
TEST(BookBuild, InputWithoutGamesKeepsTheBook) {
  const std::string no_games = "no games found in games.pgn; book.dat left as it was\n";
  struct Case {
    const char* name;
    std::string pgn, out;
  } cases[] = {
      {"empty file", "", no_games},
      {"tags only", "[Event \"only tags\"]\n[Site \"?\"]\n", no_games},
      {"blank lines", "\n\n\r\n", no_games},
      {"text without a move", "This is not a game.\n\nNor is this.\n", no_games},
      {"games without moves", Repeat(Game("1-0") + "\n", 100), ".\n" + no_games},
      {"binary", std::string("\177ELF\2\1\1\0\0\0", 10) + Game("1. e4 *"),
       no_games + "NUL byte at byte 8: the rest of games.pgn was not read\n"},
  };
  for (const Case& c : cases) {
    ScratchCwd cwd;
    WriteText(BOOK_NAME, "previous");
    Build b = BuildBook(c.pgn);
    EXPECT_EQ(b.status, 1) << c.name;
    EXPECT_EQ(b.out, c.out) << c.name;
    EXPECT_EQ(ReadBytes(BOOK_NAME), "previous") << c.name;
    EXPECT_EQ(firstnbe, nullptr) << c.name;
  }
  ScratchCwd cwd;
  WriteText(BOOK_NAME, "previous");
  std::filesystem::create_directory("games");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ProcessPGN("games"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "couldn't read PGN file games: Is a directory; book.dat left as it was\n");
  EXPECT_EQ(ReadBytes(BOOK_NAME), "previous");
}

// Knight shuffles bring the start position back every fourth half-move: each
// occurrence counts, and only the first 30 half-moves enter the book.
TEST(BookBuild, FiftyHalfMovesGiveThirtyRecordsAndFiftyPositions) {
  ScratchCwd cwd;
  Build b = BuildBook(Game(Repeat("Nf3 Nf6 Ng1 Ng8 ", 12) + "Nf3 Nf6"));
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(pgn_totals.positions, 50);
  EXPECT_EQ(pgn_totals.records, 30);
  EXPECT_NE(b.out.find("processed 1 games, 50 positions\n"), std::string::npos);
  uint32_t start_count = 0, total = 0;
  for (const BookEntry& e : BookRecords()) {
    total += e.count;
    if (e.key == START_KEY) start_count = e.count;
  }
  EXPECT_EQ(BookCount(), 4);
  EXPECT_EQ(total, 30u);
  EXPECT_EQ(start_count, 7u);
}

TEST(BookBuild, FileBytesFollowTheRecordLayout) {
  ScratchCwd cwd;
  // Five half-moves: the position after 1.Nf3 comes twice, the start position once.
  Build b = BuildBook(Game("1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 *"));
  ASSERT_EQ(b.status, 0);
  struct Rec {
    uint64_t key;
    uint32_t count;
  };
  std::vector<Rec> recs = {
      {KeyOf("rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 0 1"), 2},
      {KeyOf("rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 0 1"), 1},
      {KeyOf("rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), 1},
      {START_KEY, 1},
  };
  std::sort(recs.begin(), recs.end(), [](const Rec& x, const Rec& y) { return x.key < y.key; });
  std::string expected;
  AppendLittle(&expected, recs.size(), 4);
  for (const Rec& r : recs) expected += RecordBytes(r.key, r.count);
  EXPECT_EQ(ReadBytes(BOOK_NAME), expected);
}

TEST(BookBuild, JobMessagesInOrder) {
  ScratchCwd cwd;
  Build b = BuildBook(Repeat(Game("1. e4 e5 *") + "\n", 100) + Game("1. d4 *"));
  EXPECT_EQ(b.out,
            "."  // one dot per 100 games
            "\n\nsorting list...done\n"
            "tagging duplicate entries...done, tagged 198 of 201 records.\n"
            "writing to file...done.\n"
            "freeing memory used for book entry list...done.\n"
            "\n\nprocessed 101 games, 201 positions\n");
}

namespace {

// The bytes the PGN reader takes in one read.
constexpr size_t kReadBlock = 1 << 16;

// A game whose move text ends at byte at of the file: a tag line padded to put it there.
std::string PaddedTo(size_t at, const std::string& moves) {
  const std::string head = "[Event \"", tail = "\"]\n\n" + moves;
  return head + std::string(at - head.size() - tail.size(), 'x') + tail;
}

}  // namespace

// Each case is a fault of a line-by-line reader with a short line buffer, or
// a layout of real files the reader must take.
TEST(BookBuild, PgnReading) {
  std::string long_line = Repeat("Nf3 Nf6 Ng1 Ng8 ", 10);  // 160 characters, 40 half-moves
  struct Case {
    const char* name;
    std::string pgn;
    int games, positions;
  } cases[] = {
      {"long move-text line", Game(long_line) + "\n" + Game("1. e4 e5 *"), 2, 42},
      {"long tag line", "[Event \"" + std::string(300, 'x') + "\"]\n\n1. e4 *\n", 1, 1},
      {"no final line end", "[Event \"t\"]\n\n1. e4 e5", 1, 2},
      {"no final line end, CRLF", "[Event \"t\"]\r\n\r\n1. e4\r\ne5", 1, 2},
      {"move text right after the tags", "[Event \"t\"]\n1. e4 e5\n2. Nf3 *\n", 1, 3},
      {"move text without tags", "1. e4 e5 *\n\n1. d4 *\n", 2, 3},
      {"extra blank lines between games", Game("1. e4 *") + "\n\n\r\n" + Game("1. d4 *"), 2, 2},
      {"byte-order mark", "\xEF\xBB\xBF" + Game("1. e4 *"), 1, 1},
      {"CRLF line ends", "[Event \"t\"]\r\n\r\n1.e4 e5 2.Nf3\r\nNc6  1-0\r\n\r\n", 1, 4},
      {"CR line ends", "[Event \"t\"]\r\r1.e4 e5 2.Nf3\rNc6\r\r1. d4 *\r[Event \"u\"]\r1. c4\r", 3, 6},
      {"CRCRLF line ends", "[Event \"t\"]\r\r\n\r\r\n1.e4 e5 2.Nf3\r\r\nNc6\r\r\n\r\r\n1. d4 *\r\r\n", 2, 5},
      // The read buffer ends inside a run of CRs: the byte after the run decides it.
      {"CRCRLF cut by the read buffer", PaddedTo(kReadBlock - 1, "1. e4 e5") + "\r\r\n2. Nf3 *\n", 1, 3},
      {"CR line ends cut by the read buffer", PaddedTo(kReadBlock - 1, "1. e4 e5") + "\r\r1. d4 *\n", 2, 3},
      {"blank-only line ends a game", Game("1. e4 *") + " \t\r\n" + "1. d4 *\n", 2, 2},
  };
  for (const Case& c : cases) {
    ScratchCwd cwd;
    Build b = BuildBook(c.pgn);
    EXPECT_EQ(b.status, 0) << c.name;
    EXPECT_EQ(pgn_totals.games, c.games) << c.name;
    EXPECT_EQ(pgn_totals.positions, c.positions) << c.name;
  }
}

// Annotations are read as what they are: a book built from annotated games
// is the book of their bare main lines, byte for byte. Each annotated text
// makes a reader that plays every legal-looking word go wrong.
TEST(BookBuild, AnnotatedGamesGiveTheBookOfTheirBareMoves) {
  struct Case {
    const char* name;
    std::string annotated, bare;
  } cases[] = {
      {"comment quoting a legal move", Game("1. e4 {d5 is the Scandinavian} e5 2. Nf3 *"), Game("e4 e5 Nf3")},
      {"comment over lines", Game("1. e4 {the best\nby test: d5 c5\n} e5 *"), Game("e4 e5")},
      {"blank line inside a comment", Game("1. e4 {first\n\nd4 d5} e5 2. Nf3 *"), Game("e4 e5 Nf3")},
      {"comment longer than the read buffer", Game("1. e4 {" + Repeat("d5 \n", 40000) + "} e5 2. Nf3 *"),
       Game("e4 e5 Nf3")},
      {"comment to the end of the line", Game("1. e4 ; d5 would be met by\ne5 2. Nf3 *"), Game("e4 e5 Nf3")},
      {"nested variations", Game("1. e4 e5 (1... c5 2. Nf3 (2. c3 d5 (2... Nf6)) d6) 2. Nf3 *"), Game("e4 e5 Nf3")},
      {"brackets inside comments", Game("1. e4 ({a ( here} 1. d4 {and a ) there} d5) e5 {(} 2. Nf3 *"),
       Game("e4 e5 Nf3")},
      {"glyphs and suffixes", Game("1. e4! e5?! 2. Nf3!! $1 Nc6?? $4 3. Bb5!? $13 a6? 4. Ba4?! *"),
       Game("e4 e5 Nf3 Nc6 Bb5 a6 Ba4")},
      {"glued glyph and variation", Game("1. e4$1 e5(1... d5) 2. Nf3 *"), Game("e4 e5 Nf3")},
      {"move numbers", Game("1.e4 1... e5 2.Nf3 2...Nc6 3. Bb5 3 ... a6 *"), Game("e4 e5 Nf3 Nc6 Bb5 a6")},
      {"castling with zeros",
       Game("1. d4 d5 2. Nc3 Nc6 3. Bf4 Bf5 4. Qd2 Qd7 5. 0-0-0 e6 6. e3 Bd6 7. Nf3 Nf6 8. Be2 0-0 *"),
       Game("d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O e6 e3 Bd6 Nf3 Nf6 Be2 O-O")},
      {"tabs", Game("1.\te4\te5\t2.\tNf3\t*"), Game("e4 e5 Nf3")},
      {"text after the result", Game("1. e4 e5 1-0 Nf3"), Game("e4 e5")},
      {"glued tags", "[Event \"a\"]\n\n1. e4 e5 1-0\n[Event \"b\"]\n\n1. d4 d5 0-1\n[Event \"c\"]\n1. c4 *\n",
       Game("e4 e5") + "\n" + Game("d4 d5") + "\n" + Game("c4")},
      {"brace in a rest-of-line comment", Game("1. e4 ; {d5 is met by\ne5 *") + "\n" + Game("1. d4 *"),
       Game("e4 e5") + "\n" + Game("d4")},
      {"brace in a tag value", "[Event \"a {b\"]\n\n1. e4 *\n\n" + Game("1. d4 *"), Game("e4") + "\n" + Game("d4")},
  };
  for (const Case& c : cases) {
    ScratchCwd cwd;
    Build bare_build = BuildBook(c.bare);
    ASSERT_EQ(bare_build.status, 0) << c.name;
    std::string bare_book = ReadBytes(BOOK_NAME);
    PgnTotals bare = pgn_totals;
    Build b = BuildBook(c.annotated);
    EXPECT_EQ(b.status, 0) << c.name;
    EXPECT_EQ(pgn_totals.games, bare.games) << c.name;
    EXPECT_EQ(pgn_totals.positions, bare.positions) << c.name;
    EXPECT_EQ(ReadBytes(BOOK_NAME), bare_book) << c.name;
    EXPECT_EQ(b.out, bare_build.out) << c.name << ": a comment that closes is not reported";
  }
}

// A brace comment that never closes takes the rest of the file with it, and
// a NUL byte ends the reading where it stands. The games before, and the
// moves of the game it falls in before it, are kept as if the file ended
// there, the game counts, and a last line says where the comment opened or
// at which byte the NUL stands (from 1).
TEST(BookBuild, ReadingThatStopsEarlyKeepsTheGamesBeforeIt) {
  // Lines of every kind the reader passes over, 30,010 of them: a tag line
  // and a closed comment longer than the read buffer, a rest-of-line comment
  // and a tag value with a brace, CRLF and blank-only lines, a variation.
  const std::string all_kinds = "[Event \"" + std::string(70000, 'x') + "\"]\n[Site \"a {b\"]\r\n\r\n" + "1. e4 {" +
                                Repeat("d5\n", 30000) + "} e5 ; {c5\n \t\r\n" + Game("1. d4 (1. c4 {\n}) *");
  const std::string nul(1, '\0');
  const std::string long_comment = Game("1. e4 {" + std::string(70000, 'x'));
  const std::string in_game = Game("1. e4 *") + "\n" + Game("1. d4 d5");
  const std::string cr_before_nul = "[Event \"t\"]\r\r1. e4 e5\r\r";
  struct Case {
    const char* name;
    std::string pgn, kept;  // kept: the games before the comment or the NUL, without it
    std::string stop;       // where the last line says reading stopped
  } cases[] = {
      {"second of three games",
       Game("1. e4 e5 *") + "\n" + Game("1. d4 d5 2. c4 {the gambit\ne6 *") + "\n" + Game("1. Nf3 *"),
       Game("e4 e5") + "\n" + Game("d4 d5 c4"), "unclosed comment at line 9"},
      {"on the last line", Game("1. e4 *") + "\n" + Game("1. d4 {"), Game("e4") + "\n" + Game("d4"),
       "unclosed comment at line 9"},
      {"on the last line, no line end", "[Event \"t\"]\n\n1. e4 *\n\n[Event \"u\"]\n\n1. d4 d5 {",
       Game("e4") + "\n" + Game("d4 d5"), "unclosed comment at line 7"},
      {"the only game", Game("1. e4 e5 {a plan\n\n[Event \"u\"]\n\n1. d4 *"), Game("e4 e5"),
       "unclosed comment at line 4"},
      {"after the result", Game("1. e4 e5 1-0 {") + "\n" + Game("1. d4 *"), Game("e4 e5"),
       "unclosed comment at line 4"},
      {"after lines of every kind", all_kinds + "\n" + Game("1. c4 {") + "\n" + Game("1. Nf3 *"),
       Game("e4 e5") + "\n" + Game("d4") + "\n" + Game("c4"), "unclosed comment at line 30015"},
      {"CR line ends", "[Event \"t\"]\r\r1. e4 {\r\r[Event \"u\"]\r\r1. d4 *\r", Game("e4"),
       "unclosed comment at line 3"},
      {"NUL after games", Game("1. e4 *") + nul + Game("1. d4 *"), Game("e4"),
       "NUL byte at byte " + std::to_string(Game("1. e4 *").size() + 1)},
      {"NUL in a game", in_game + nul + " 2. c4 *\n", Game("e4") + "\n" + Game("d4 d5"),
       "NUL byte at byte " + std::to_string(in_game.size() + 1)},
      {"NUL in a later block, inside a comment", long_comment + nul + "}\n" + Game("1. d4 *"), Game("e4"),
       "NUL byte at byte " + std::to_string(long_comment.size() + 1)},
      {"NUL after CR line ends", cr_before_nul + nul + "1. d4 *\r", Game("e4 e5"),
       "NUL byte at byte " + std::to_string(cr_before_nul.size() + 1)},
  };
  for (const Case& c : cases) {
    ScratchCwd cwd;
    Build kept = BuildBook(c.kept);
    ASSERT_EQ(kept.status, 0) << c.name;
    const std::string kept_book = ReadBytes(BOOK_NAME);
    std::filesystem::remove(BOOK_NAME);
    Build b = BuildBook(c.pgn);
    EXPECT_EQ(b.status, 0) << c.name;
    EXPECT_EQ(b.out, kept.out + c.stop + ": the rest of games.pgn was not read\n") << c.name;
    EXPECT_EQ(ReadBytes(BOOK_NAME), kept_book) << c.name;
  }
  // Before any move: no game is left, the book stays as it was.
  ScratchCwd cwd;
  WriteText(BOOK_NAME, "previous");
  Build b = BuildBook("[Event \"t\"]\n\n{ 1. e4 e5 *\n\n" + Game("1. d4 *"));
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.out,
            "no games found in games.pgn; book.dat left as it was\n"
            "unclosed comment at line 3: the rest of games.pgn was not read\n");
  EXPECT_EQ(ReadBytes(BOOK_NAME), "previous");
}

// A game with a FEN tag starts elsewhere: its moves would be wrong from the
// initial position (here they are all legal there), so the game is left out
// and counted on a line of its own.
TEST(BookBuild, GamesFromASetUpPositionAreSkipped) {
  ScratchCwd cwd;
  const std::string setup =
      "[Event \"s\"]\n[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n\n";
  Build b = BuildBook(Game("1. e4 e5 *") + "\n" + setup + "1. d4 {\n\n} d5 *\n\n" + Game("1. c4 *"));
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(pgn_totals.games, 2);
  EXPECT_EQ(pgn_totals.skipped, 1);
  EXPECT_EQ(pgn_totals.positions, 3);
  const std::string closing = "\n\nprocessed 2 games, 3 positions\nskipped 1 games that start from a set-up position\n";
  EXPECT_EQ(b.out.substr(b.out.size() - std::min(b.out.size(), closing.size())), closing) << b.out;
  b = BuildBook(setup + "1. e4 *\n");
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.out, "no games found in games.pgn; book.dat left as it was\n");
}

// Longer than the undo records' ring: read to its end, and the next game after it.
TEST(BookBuild, GamesOfAnyLengthAreReadWhole) {
  ScratchCwd cwd;
  constexpr int kCycles = 300;
  Build b = BuildBook(Game(Repeat("Nf3 Nf6 Ng1 Ng8 ", kCycles)) + "\n" + Game("1. e4 *"));
  EXPECT_EQ(b.status, 0);
  static_assert(4 * kCycles > UNDO_SIZE);
  EXPECT_EQ(pgn_totals.positions, 4 * kCycles + 1);
  EXPECT_EQ(b.out.find("***"), std::string::npos) << b.out;
}

TEST(BookBuild, RecordsBeyondTheListAreCountedAndReported) {
  ScratchCwd cwd;
  // 30 records a game: 66,700 games give 1,000 more records than the list holds.
  constexpr int games = 66700;
  std::string game = "\n";
  game += Repeat("Nf3 Nf6 Ng1 Ng8 ", 7);
  game += "Nf3 Nf6\n";
  Build b = BuildBook(Repeat(game, games));
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(pgn_totals.games, games);
  EXPECT_EQ(pgn_totals.positions, 30LL * games);
  EXPECT_EQ(pgn_totals.records, MAX_BOOK_ENTRIES);
  EXPECT_EQ(pgn_totals.dropped, 30LL * games - MAX_BOOK_ENTRIES);
  EXPECT_NE(b.out.find("\nbook entry list full: 1000 records beyond 2000000 dropped.\n"), std::string::npos);
  uint32_t total = 0;
  for (const BookEntry& e : BookRecords()) total += e.count;
  EXPECT_EQ(total, static_cast<uint32_t>(MAX_BOOK_ENTRIES));
}

TEST(BookBuild, UnwritableBookEndsTheJobWithAReason) {
  struct Case {
    const char* name;
    void (*make)();
    const char* message;
  } cases[] = {
      {"directory", [] { std::filesystem::create_directory(BOOK_NAME); },
       "writing to file...\ncouldn't create book.dat: Is a directory\n"},
      {"link to a device", [] { std::filesystem::create_symlink("/dev/null", BOOK_NAME); },
       "writing to file...\ncouldn't create book.dat: not a regular file\n"},
      {"link loop", [] { std::filesystem::create_symlink(BOOK_NAME, BOOK_NAME); },
       "writing to file...\ncouldn't create book.dat: Too many levels of symbolic links\n"},
  };
  for (const Case& c : cases) {
    ScratchCwd cwd;
    c.make();
    Build b = BuildBook(Game("1. e4 *"));
    EXPECT_EQ(b.status, 1) << c.name;
    EXPECT_NE(b.out.find(c.message), std::string::npos) << b.out;
    EXPECT_EQ(b.out.find("processed"), std::string::npos) << c.name;
    EXPECT_EQ(book_file, nullptr) << c.name;
    EXPECT_EQ(firstnbe, nullptr) << c.name;
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{BOOK_NAME, "games.pgn"})) << c.name;
  }
}

namespace {

// Every first move with every reply: 420 records, about 13 KB.
std::string AllTwoMoveGames() {
  std::string pgn;
  Position start = FromFen(START_FEN);
  Move first[LEGAL_LIST_SIZE], second[LEGAL_LIST_SIZE];
  Move* end1 = GenLegalMoves(first, &start, 1, 1);
  for (Move* a = first; a < end1; a++) {
    char text_a[16], text_b[16];
    BufferMoveText(text_a, a->move, &start);
    ApplyMove(&start, a);
    Move* end2 = GenLegalMoves(second, &start, 1, 1);
    for (Move* b = second; b < end2; b++) {
      BufferMoveText(text_b, b->move, &start);
      pgn += Game(std::string("1. ") + text_a + " " + text_b + " *") + "\n";
    }
    UndoLastMove(&start);
  }
  return pgn;
}

}  // namespace

// A write that fails half-way (here: beyond a file-size limit, which ends the
// job instead of the program) keeps the previous book byte for byte, or no
// book when there was none, and leaves no temporary file.
TEST(BookBuild, FailedWriteKeepsThePreviousBook) {
  for (bool had_book : {true, false}) {
    ScratchCwd cwd;
    std::string previous;
    if (had_book) {
      ASSERT_EQ(BuildBook(Repeat(Game("1. d4 *") + "\n", 10)).status, 0);
      previous = ReadBytes(BOOK_NAME);
    }
    WriteText("games.pgn", AllTwoMoveGames());
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStdout();
    int status = ProcessPGN("games.pgn");
    std::string out = testing::internal::GetCapturedStdout();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("couldn't write book.dat: File too large\n"), std::string::npos) << out;
    EXPECT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL) << "the signal is restored";
    if (had_book) {
      EXPECT_EQ(ReadBytes(BOOK_NAME), previous);
      EXPECT_EQ(FilesHere(), (std::vector<std::string>{BOOK_NAME, "games.pgn"}));
    } else {
      EXPECT_EQ(FilesHere(), std::vector<std::string>{"games.pgn"});
    }
  }
}

// The book takes the place and the permissions of the file it replaces; a
// link, or a chain of them, stays a link to the new book.
TEST(BookBuild, BookBehindALinkIsReplacedWhereItLies) {
  struct Case {
    const char* name;
    const char* link;  // what book.dat points to; "" for a plain file
    const char* real;  // the file that receives the book
    bool exists;
  } cases[] = {
      {"plain file", "", BOOK_NAME, true},
      {"relative link", "sub/real.dat", "sub/real.dat", true},
      {"chain of links", "hop.dat", "sub/real.dat", true},
      {"dangling link", "sub/real.dat", "sub/real.dat", false},
  };
  for (const Case& c : cases) {
    ScratchCwd cwd;
    std::filesystem::create_directory("sub");
    if (c.exists) {
      WriteText(c.real, "previous");
      std::filesystem::permissions(c.real, std::filesystem::perms(0640));
    }
    if (*c.link) std::filesystem::create_symlink(c.link, BOOK_NAME);
    if (!std::strcmp(c.link, "hop.dat")) std::filesystem::create_symlink("sub/real.dat", "hop.dat");
    ASSERT_EQ(BuildBook(Game("1. e4 *")).status, 0) << c.name;
    EXPECT_EQ(ReadBytes(c.real), std::string("\1\0\0\0", 4) + RecordBytes(KeyOf(kAfterE4), 1)) << c.name;
    EXPECT_EQ(std::filesystem::is_symlink(BOOK_NAME), *c.link != '\0') << c.name;
    if (c.exists) {
      EXPECT_EQ(std::filesystem::status(c.real).permissions(), std::filesystem::perms(0640)) << c.name;
    }
    EXPECT_EQ(DirectoryFiles("sub").size(), std::string(c.real) == BOOK_NAME ? 0u : 1u) << c.name;
    Position after = FromFen(kAfterE4);
    EXPECT_EQ(FindPositionInBook(&after).count, 1u) << "the new book is the one probed";
  }
}

namespace {

// The id of a process that has ended and been reaped: no process has it now.
pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A child that sleeps until the test is over.
struct SleepingChild {
  pid_t pid;
  SleepingChild() : pid(fork()) {
    if (pid == 0)
      for (;;) pause();
  }
  ~SleepingChild() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

}  // namespace

// A build removes the temporary files of builds killed outright beside the
// book it replaces, and nothing else: not the file of a running process (this
// one, its parent, a sleeping child), of another book, of a near pattern or
// the one of earlier versions, nor a directory or a link of a leftover's
// name, whose target stays too. The new book is the usual one.
TEST(BookBuild, LeftoversOfKilledBuildsAreRemoved) {
  struct Layout {
    const char* name;
    const char* link;       // what book.dat points to; "" for a plain file
    std::string dir, base;  // where the book's bytes go
  } layouts[] = {
      {"plain file", "", ".", BOOK_NAME},
      {"link", "sub/real.dat", "sub", "real.dat"},
  };
  const pid_t dead = DeadPid();
  SleepingChild sleeping;
  ASSERT_TRUE(kill(dead, 0) != 0 && errno == ESRCH) << "process id " << dead << " was taken again";
  for (const Layout& l : layouts) {
    ScratchCwd cwd;
    std::filesystem::create_directory("sub");
    if (*l.link) std::filesystem::create_symlink(l.link, BOOK_NAME);
    auto temp = [&](pid_t pid, const char* letters) { return l.base + ".new-" + std::to_string(pid) + "-" + letters; };
    const std::string removed[] = {temp(dead, "aB3xY9"), temp(dead, "Q7z0Kd")};
    std::vector<std::string> kept = {
        temp(getpid(), "aB3xY9"),
        temp(getppid(), "aB3xY9"),
        temp(sleeping.pid, "aB3xY9"),
        "other.dat.new-" + std::to_string(dead) + "-aB3xY9",
        "x" + l.base + ".new-" + std::to_string(dead) + "-aB3xY9",
        l.base + ".new-aB3xY9",
        l.base + ".new-0" + std::to_string(dead) + "-aB3xY9",
        l.base + ".new--aB3xY9",
        temp(dead, "aB3xY"),
        temp(dead, "aB3xY9z"),
        temp(dead, "aB3-Y9"),
        temp(dead, "aB3xY9") + ".bak",
        "victim",
    };
    for (const std::string& name : removed) WriteText(l.dir + "/" + name, "leftover");
    for (const std::string& name : kept) WriteText(l.dir + "/" + name, "kept");
    kept.push_back(temp(dead, "dir000"));
    std::filesystem::create_directory(l.dir + "/" + kept.back());
    kept.push_back(temp(dead, "lnk000"));
    std::filesystem::create_symlink("victim", l.dir + "/" + kept.back());

    ASSERT_EQ(BuildBook(Game("1. e4 *")).status, 0) << l.name;
    std::vector<std::string> expected = kept;
    if (l.dir == ".")
      expected.insert(expected.end(), {BOOK_NAME, "games.pgn", "sub"});
    else
      expected.push_back(l.base);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryFiles(l.dir), expected) << l.name;
    EXPECT_EQ(ReadBytes(l.dir + "/victim"), "kept") << l.name;
    EXPECT_EQ(ReadBytes(BOOK_NAME), std::string("\1\0\0\0", 4) + RecordBytes(KeyOf(kAfterE4), 1)) << l.name;
  }
}

TEST(BookBuild, MissingPgnFileIsReported) {
  ScratchCwd cwd;
  WriteText(BOOK_NAME, "keep");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ProcessPGN("no-such-file.pgn"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "couldn't open PGN file.\n");
  EXPECT_EQ(ReadBytes(BOOK_NAME), "keep");
}

// Every game of the shared game collections is imported.
TEST(BookBuild, ImportsEveryGameOfTheDataFiles) {
  std::filesystem::path dir = std::filesystem::path(VANTREL_DATA_DIR) / "pgn";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".pgn") files.push_back(std::filesystem::absolute(e.path()));
  if (files.empty()) SKIP_OR_FAIL_IN_CI("no PGN files in " << dir << ": game import not checked on real data");
  for (const auto& f : files) {
    int events = 0;
    std::ifstream in(f, std::ios::binary);
    int fens = 0;
    for (std::string line; std::getline(in, line);) {
      events += line.rfind("[Event ", 0) == 0;
      fens += line.rfind("[FEN ", 0) == 0;
    }
    ScratchCwd cwd;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ProcessPGN(f.c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pgn_totals.games + pgn_totals.skipped, events) << f;
    EXPECT_EQ(pgn_totals.skipped, fens) << f;
    EXPECT_GT(pgn_totals.positions, 40 * events) << f;
  }
}

// Clean game files (no comments, variations or glyphs) give the books they
// always gave: these sizes and checksums are of books built before the
// reader learned comments and variations.
TEST(BookBuild, CleanDataFilesGiveTheirKnownBooks) {
  struct Case {
    const char* file;
    int64_t games, positions;
    size_t size;
    uint64_t checksum;  // 64-bit FNV-1a of the book's bytes
  } cases[] = {
      {"twic0920.pgn", 2245, 182591, 1459268, 0x95b0bdc393c347aeULL},
      {"Carlsen.pgn", 1782, 159922, 1022532, 0x4f185c4c4878c40dULL},
  };
  std::filesystem::path dir = std::filesystem::path(VANTREL_DATA_DIR) / "pgn";
  int found = 0;
  for (const Case& c : cases) {
    std::filesystem::path f = std::filesystem::absolute(dir / c.file);
    if (!std::filesystem::exists(f)) continue;
    found++;
    ScratchCwd cwd;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ProcessPGN(f.c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pgn_totals.games, c.games) << c.file;
    EXPECT_EQ(pgn_totals.positions, c.positions) << c.file;
    std::string book = ReadBytes(BOOK_NAME);
    constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL, FNV_PRIME = 0x100000001b3ULL;
    uint64_t h = FNV_OFFSET;
    for (unsigned char byte : book) h = (h ^ byte) * FNV_PRIME;
    EXPECT_EQ(book.size(), c.size) << c.file;
    EXPECT_EQ(h, c.checksum) << c.file;
  }
  if (!found) SKIP_OR_FAIL_IN_CI("no twic0920.pgn or Carlsen.pgn in " << dir << ": known books not compared");
}

// ---- Probing -------------------------------------------------------------

namespace {

// Successors of the start position, in ascending key order.
std::vector<Position> SortedSuccessors() {
  std::vector<Position> out;
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
                          "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 0 1",
                          "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq c3 0 1"})
    out.push_back(FromFen(fen));
  std::sort(out.begin(), out.end(), [](const Position& a, const Position& b) { return a.hash_key < b.hash_key; });
  return out;
}

void OpenBook(const std::string& bytes) {
  WriteText(BOOK_NAME, bytes);
  if (book_file) std::fclose(book_file);
  book_file = std::fopen(BOOK_NAME, "r+b");
}

}  // namespace

// Three records are stored; the header claims a count and the file may be cut.
// A probe finds a record only when the count covers it and the file holds it
// whole; nothing else is read, whatever the header says.
TEST(BookProbe, SoundShortAndDamagedFiles) {
  ScratchCwd cwd;
  std::vector<Position> succ = SortedSuccessors();
  std::string records;
  for (int i = 0; i < 3; i++) records += RecordBytes(succ[i].hash_key, 10 + i);
  struct Case {
    const char* name;
    int32_t claimed;
    size_t record_bytes;  // how much of the three records the file holds
    int findable;         // records 0 .. findable-1 are found
  } cases[] = {
      {"sound", 3, 96, 3},
      {"one record", 1, 32, 1},
      {"count 0", 0, 96, 0},
      {"negative count", -5, 96, 0},
      {"count larger than the file", 100, 96, 3},
      {"absurd count", INT32_MAX, 96, 3},
      {"cut inside the third record", 3, 80, 2},
      {"cut inside the first record", 3, 20, 0},
  };
  for (const Case& c : cases) {
    std::string bytes;
    AppendLittle(&bytes, static_cast<uint32_t>(c.claimed), 4);
    OpenBook(bytes + records.substr(0, c.record_bytes));
    for (int i = 0; i < 4; i++) {
      BookEntry e = FindPositionInBook(&succ[i]);
      bool found = i < c.findable;
      EXPECT_EQ(e.key, found ? succ[i].hash_key : 0) << c.name << " record " << i;
      if (found) {
        EXPECT_EQ(e.count, static_cast<uint32_t>(10 + i)) << c.name;
      }
    }
  }
  for (const std::string& stub : {std::string(), std::string("\3\0", 2)}) {
    OpenBook(stub);
    EXPECT_EQ(FindPositionInBook(&succ[0]).key, 0u);
  }
}

TEST(BookProbe, KeysBeyondEitherEndAreNotFound) {
  ScratchCwd cwd;
  std::vector<Position> succ = SortedSuccessors();
  std::string bytes;
  AppendLittle(&bytes, 2, 4);
  OpenBook(bytes + RecordBytes(succ[1].hash_key, 10) + RecordBytes(succ[2].hash_key, 10));
  EXPECT_EQ(FindPositionInBook(&succ[0]).key, 0u);
  EXPECT_EQ(FindPositionInBook(&succ[3]).key, 0u);
  EXPECT_EQ(FindPositionInBook(&succ[2]).key, succ[2].hash_key);
}

// ---- Choosing ------------------------------------------------------------

TEST(BookChoice, WeightedByCountInListOrder) {
  struct Case {
    std::vector<uint32_t> counts;
    uint64_t r;
    int chosen;
  } cases[] = {
      {{30, 10}, 0, 0},        {{30, 10}, 29, 0},       {{30, 10}, 30, 1},     {{30, 10}, 39, 1},
      {{0, 30, 0, 10}, 29, 1}, {{0, 30, 0, 10}, 30, 3}, {{12, 30, 18}, 11, 0}, {{12, 30, 18}, 12, 1},
      {{12, 30, 18}, 41, 1},   {{12, 30, 18}, 42, 2},   {{12, 30, 18}, 59, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseByCount(c.counts.data(), static_cast<int>(c.counts.size()), c.r), c.chosen) << "r=" << c.r;
}

TEST(BookChoice, CountsBelowTenAreNeverPlayed) {
  ScratchCwd cwd;
  Position start = FromFen(START_FEN);
  std::vector<Position> succ = SortedSuccessors();
  for (uint32_t count : {9u, 10u}) {
    std::string bytes;
    AppendLittle(&bytes, 1, 4);
    OpenBook(bytes + RecordBytes(succ[0].hash_key, count));
    int move = BookMoveIn(&start);
    EXPECT_EQ(move != 0, count >= MIN_BOOK_COUNT) << count;
  }
  if (book_file) std::fclose(book_file);
  book_file = nullptr;
  EXPECT_EQ(BookMoveIn(&start), 0) << "no book file";
}

TEST(BookChoice, ServerAudienceHearsTheChoice) {
  ScratchCwd cwd;
  BuildBook(Repeat(Game("1. e4 *") + "\n", 10) + Repeat(Game("1. d4 *") + "\n", 30));
  struct Case {
    int ics, computer;
    const char* line;
  } cases[] = {
      {0, 0, ""},
      {1, 0, "tellics whisper book move: "},
      {1, 1, "tellics kibitz book move: "},
  };
  Position start = FromFen(START_FEN);
  for (const Case& c : cases) {
    SetFlag(ics, c.ics);
    SetFlag(opponent_is_computer, c.computer);
    mptr[0] = move_stack;
    mptr[1] = GenLegalMoves(mptr[0], &start, 1, 1);
    uint32_t count = 0;
    uint64_t total = 0;
    Move* chosen = BookMove(&start, &count, &total);
    int move = chosen ? chosen->move : 0;
    testing::internal::CaptureStdout();
    if (chosen) IcsBookMove(&start, move, count, total);
    std::string out = testing::internal::GetCapturedStdout();
    std::string expected;
    if (c.ics) {
      bool e4 = move == GameMoves("e4")[0];
      expected = std::string(c.line) + (e4 ? "e4, freq=10 (25%)\n" : "d4, freq=30 (75%)\n");
    }
    EXPECT_NE(move, 0);
    EXPECT_EQ(out, expected);
  }
  SetFlag(ics, 0);
  SetFlag(opponent_is_computer, 0);
}
