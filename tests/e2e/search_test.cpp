// End-to-end: test suites run with ts=, the bench, and the console commands see and reps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/run.h"
#include "e2e/signature.h"

namespace {

// Starts and ends with a line end, so two in a row leave a blank line between them. That is what
// remains of a statistics block once WithoutSearchFigures has dropped its five counter lines.
const std::string kSeparator = "\n======================================================================\n";
// The limits are in milliseconds and belong to a run without a time= option; the tests that set
// one spell this text out themselves.
const std::string kSuiteTimes = "time left=0, inc=0\nsoft time limit: 1000\nhard time limit: 1000\n";
const std::string kSuiteEnd = "execution complete, terminating process...\ncleaning up...\n";

// Positions of the suites, with their diagrams.
const std::string kScholar = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -";
// Diagrams have rank 8 on top and White in capitals. The notes on the side to move, en passant and
// castling stand beside ranks 6, 5 and 4, and the blank lines around the board are part of the
// printed text.
const std::string kScholarDiagram =
    "\n"
    "r - b q k b - r \n"
    "p p p p - p p p \n"
    "- - n - - n - -      white to move\n"
    "- - - - p - - Q      no ep\n"
    "- - B - P - - -      castling=KQkq\n"
    "- - - - - - - - \n"
    "P P P P - P P P \n"
    "R N B - K - N R \n"
    "\n";
// 1.Qg8+ Rxg8 2.Nf7#
const std::string kSmothered = "r6k/6pp/7N/8/8/1Q6/8/6K1 w - -";
// A "-" in the castling field is printed as the words "no castling rights", not as "castling=-".
const std::string kSmotheredDiagram =
    "\n"
    "r - - - - - - k \n"
    "- - - - - - p p \n"
    "- - - - - - - N      white to move\n"
    "- - - - - - - -      no ep\n"
    "- - - - - - - -      no castling rights\n"
    "- Q - - - - - - \n"
    "- - - - - - - - \n"
    "- - - - - - K - \n"
    "\n";
// The same with colours exchanged: 1...Qg1+ 2.Rxg1 Nf2#
const std::string kSmotheredBlack = "6k1/8/1q6/8/8/7n/6PP/R6K b - -";
// The board isn't turned round for Black: rank 8 stays on top, and only the note beside rank 6
// changes.
const std::string kSmotheredBlackDiagram =
    "\n"
    "- - - - - - k - \n"
    "- - - - - - - - \n"
    "- q - - - - - -      black to move\n"
    "- - - - - - - -      no ep\n"
    "- - - - - - - -      no castling rights\n"
    "- - - - - - - n \n"
    "- - - - - - P P \n"
    "R - - - - - - K \n"
    "\n";
// Legal's mate: 1.Nf6+ gxf6 2.Bxf7#
const std::string kLegal = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq -";
const std::string kLegalDiagram =
    "\n"
    "r - - q k b - r \n"
    "p p - - n p p p \n"
    "- - - p - - - -      white to move\n"
    "- - p N N - B -      no ep\n"
    "- - B n P - - -      castling=KQkq\n"
    "- - - P - - - - \n"
    "P P P - - P P P \n"
    "R - - b K - - R \n"
    "\n";
// Back rank: Ra8# is the only mate.
const std::string kBackRank = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";
const std::string kBackRankDiagram =
    "\n"
    "- - - - - - k - \n"
    "- - - - - p p p \n"
    "- - - - - - - -      white to move\n"
    "- - - - - - - -      no ep\n"
    "- - - - - - - -      no castling rights\n"
    "- - - - - - - - \n"
    "- - - - - - - - \n"
    "R - - - - - K - \n"
    "\n";

// The stream is a temporary, closed at the end of the statement, so the file is complete before a
// program is started on it. Nothing is added to text: a last line without a line end stays so,
// which EdgeLines relies on.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs the serial program with args in a fresh directory holding suite.epd.
RunResult RunSuite(const std::string& suite, const std::string& args) {
  // The directory is new for each run and holds no book.dat, which is why the expected heads
  // contain kNoBook.
  std::string dir = ScratchDir();
  WriteText(dir + "/suite.epd", suite);
  return RunProgram(VANTREL_BIN, args, "", dir);
}

// Drops the lines whose figures come from the search itself: the thinking lines, the
// aspiration re-search notices and the counters of the statistics block.
std::string WithoutSearchFigures(const std::string& out) {
  // regex_match has to cover the whole line, so a line goes only if its very start fits. Suite
  // lines echoed from a FEN survive: in "6k1/5ppp" the second character is no digit, and in "8/8
  // x" it is a slash.
  static const std::regex figures("([ 0-9][0-9][.&] .*|[-+]{3} \\(.*|(nodes  |hash   |ord    |ext    |prunes )==> .*)");
  std::istringstream in(out);
  std::string kept, line;
  // A last line that lacks its line end gets one here, so comparisons of the filtered text can't
  // tell the two apart.
  while (std::getline(in, line))
    if (!std::regex_match(line, figures)) kept += line + "\n";
  return kept;
}

// What a searched suite line prints up to its verdict, without the search figures.
std::string SearchedLine(const std::string& line, const std::string& parsed, const std::string& diagram, int stage) {
  // The first separator opens the line's output; the last two are the statistics block with its
  // counters filtered out. parsed must end in a blank line, and the caller appends the verdict,
  // "right!" or "wrong." with the running score.
  return kSeparator + line + "\n" + parsed + diagram + kSuiteTimes + "game stage at root = " + std::to_string(stage) +
         "\n" + kSeparator + kSeparator;
}

// The name is echoed as given to ts=, an absolute path included. The hash line is the default one,
// so a run with a hash= option needs its own text.
std::string SuiteHead(const std::string& file) {
  return kBanner + kNoBook + "processing test suite " + file + "  ...\n\n" + kHashLine;
}

// Skipped lines belong to neither figure, so the sum can be smaller than the number of lines in
// the suite.
std::string Tally(int right, int wrong) {
  return "\n\nright: " + std::to_string(right) + "\nwrong: " + std::to_string(wrong) + "\n\n";
}

// N of the "bench: N nodes T ms K nps" line, or -1 when there is none.
long long BenchNodes(const std::string& out) {
  std::smatch m;
  // The line end in front ties the match to the start of a line, and the colon after "bench" keeps
  // the "bench position" lines out. The -1 for a missing line equals another -1, so callers
  // comparing two runs must also check that the count is positive.
  if (!std::regex_search(out, m, std::regex("\nbench: ([0-9]+) nodes [0-9]+ ms [0-9]+ nps\n"))) return -1;
  return std::stoll(m[1]);
}

}  // namespace

TEST(TestSuite, MatesFoundAndAMissScoredByteForByte) {
  // The second line accepts either of two moves. The third expects Kxd1 although the engine is to
  // find the mate by Nf6+, so it has to be scored wrong and the running score goes from 2/2 to
  // 2/3.
  const std::string lines[] = {
      kScholar + " bm Qxf7#; id \"scholar\";",
      kSmothered + " bm Nf7+ Qg8+; id \"smothered\";",
      kLegal + " bm Kxd1; id \"legal, not the mate\";",
      kSmotheredBlack + " bm Qg1+; id \"smothered, black\";",
  };
  std::string suite;
  for (const std::string& l : lines) suite += l + "\n";
  RunResult r = RunSuite(suite, "ts=suite.epd");
  EXPECT_EQ(r.status, 0);
  // Apart from the search figures the whole output is compared, so a changed blank, an extra line
  // or a different order fails here too.
  EXPECT_EQ(WithoutSearchFigures(r.out),
            SuiteHead("suite.epd") +
                SearchedLine(lines[0], "parsing:Qxf7#\n1 move(s) parsed.\n\n", kScholarDiagram, 0) + "right! (1/1)\n" +
                SearchedLine(lines[1], "parsing:Nf7+\nparsing:Qg8+\n2 move(s) parsed.\n\n", kSmotheredDiagram, 3) +
                "right! (2/2)\n" + SearchedLine(lines[2], "parsing:Kxd1\n1 move(s) parsed.\n\n", kLegalDiagram, 0) +
                "wrong. (2/3)\n" +
                SearchedLine(lines[3], "parsing:Qg1+\n1 move(s) parsed.\n\n", kSmotheredBlackDiagram, 3) +
                "right! (3/4)\n" + Tally(3, 1) + kSuiteEnd);
  // The mates are announced as found, in two moves where there are two.
  EXPECT_NE(r.out.find("Qxf7# \n"), std::string::npos) << r.out;
  // Searched in r.out because the filter drops the thinking lines. The three blanks in front make
  // Qg8+ the first move of its line, and the blank and line end behind make the mate its last.
  EXPECT_NE(r.out.find("   Qg8+ Rxg8 Nf7# \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   Nf6+ gxf6 Bxf7# \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   Qg1+ Rxg1 Nf2# \n"), std::string::npos) << r.out;
}

TEST(TestSuite, OptionsBeforeTheJobApplyAndAfterItAreNotRead) {
  struct Case {
    const char* args;
    // hash=16 means 16 * 1048576 = 16777216 bytes. At 48 bytes an entry that is room for 349525,
    // and the table takes the largest power of two below it, 262144. The default line fits the
    // same sum: 134217728 bytes, 2796202 and 2097152.
    std::string hash_line;
    int ms;
  } cases[] = {
      {"ts=suite.epd", kHashLine, 1000},
      {"time=5 ts=suite.epd", kHashLine, 5000},
      {"ts=suite.epd time=5", kHashLine, 1000},
      {"time=0 ts=suite.epd", kHashLine, 1000},
      {"hash=16 ts=suite.epd", "hash size=16777216, max entries=349525, actual entries=262144\n", 1000},
      {"ts=suite.epd hash=16", kHashLine, 1000},
  };
  // A mate in one ends the search at once, whatever the time allowed.
  const std::string suite = kScholar + " bm Qxf7#;\n";
  // args goes through the shell unquoted, so the blank in it separates two options.
  for (const Case& c : cases) {
    RunResult r = RunSuite(suite, c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    const std::string ms = std::to_string(c.ms);
    // Written out instead of using SuiteHead and SearchedLine, since both have the default hash
    // size or time limits built in. suite already ends in its line end and is echoed as it stands.
    EXPECT_EQ(WithoutSearchFigures(r.out),
              kBanner + kNoBook + "processing test suite suite.epd  ...\n\n" + c.hash_line + kSeparator + suite +
                  "parsing:Qxf7#\n1 move(s) parsed.\n\n" + kScholarDiagram +
                  "time left=0, inc=0\nsoft time limit: " + ms + "\nhard time limit: " + ms +
                  "\ngame stage at root = 0\n" + kSeparator + kSeparator + "right! (1/1)\n" + Tally(1, 0) + kSuiteEnd)
        << c.args;
  }
}

TEST(TestSuite, EdgeLines) {
  const std::string mate = " bm Ra8#;";
  // 98 characters and the line end: the longest line read; one more is too long.
  const std::string id = kBackRank + mate + " id \"";
  // id has 43 characters: 29 of position, 9 of " bm Ra8#;" and 5 of the opening of the id. So 54
  // letters and the closing quote make 98, and with 55 letters the line has 99, or 100 with its
  // line end.
  const std::string longest = id + std::string(97 - id.size(), 'x') + "\"";
  const std::string too_long = id + std::string(98 - id.size(), 'y') + "\"";
  // A changed kBackRank would move both lengths off the limit unnoticed; the assertions stop the
  // test before it checks something else.
  ASSERT_EQ(longest.size(), 98u);
  ASSERT_EQ(too_long.size(), 99u);
  // It has an expected move, so only the broken position can be the reason for skipping it.
  const std::string bad_fen = "8/8 x - - bm e4;";
  const std::string no_move = kBackRank + " bm";
  // The mate stands last in this list and in the longer ones below. The engine plays Ra8#, so the
  // line is right only if the list was kept to its end.
  const std::string fifth = kBackRank + " bm Kf1 Kf2 Kg2 Kh1 Ra8#;";
  // Compared with its own move only, not with those of the line before.
  const std::string after_five = kBackRank + " bm Kf1;";
  // Six and seven moves go past the five above; a list cut at five or six would lose the mate and
  // turn the verdict to wrong.
  const std::string sixth = kBackRank + " bm Kf1 Kf2 Kg2 Kh1 Kh2 Ra8#;";
  const std::string seventh = kBackRank + " bm Kf1 Kf2 Kg2 Kh1 Kh2 Ra7 Ra8#;";
  const std::string unterminated = kBackRank + mate;
  const std::string suite = too_long + "\n" + longest + "\n\n" + bad_fen + "\n" + no_move + "\n" + fifth + "\n" +
                            after_five + "\n" + sixth + "\n" + seventh + "\n" + unterminated;
  const std::string king_moves = "parsing:Kf1\nparsing:Kf2\nparsing:Kg2\nparsing:Kh1\n";
  RunResult r = RunSuite(suite, "ts=suite.epd");
  EXPECT_EQ(r.status, 0);
  // Three lines are skipped and six are scored. after_five is the only wrong one, since it lists
  // only Kf1 while Ra8# is played, hence the final 5 right and 1 wrong.
  EXPECT_EQ(WithoutSearchFigures(r.out),
            SuiteHead("suite.epd") + kSeparator + "line 1 skipped: longer than 99 characters\n" +
                SearchedLine(longest, "parsing:Ra8#\n1 move(s) parsed.\n\n", kBackRankDiagram, 3) + "right! (1/1)\n" +
                kSeparator + bad_fen +
                "\nearly exit in settspos (piece placement)\nline 4 skipped: not a position the engine can play\n" +
                kSeparator + no_move + "\nline 5 skipped: no expected move\n" +
                SearchedLine(fifth, king_moves + "parsing:Ra8#\n5 move(s) parsed.\n\n", kBackRankDiagram, 3) +
                "right! (2/2)\n" + SearchedLine(after_five, "parsing:Kf1\n1 move(s) parsed.\n\n", kBackRankDiagram, 3) +
                "wrong. (2/3)\n" +
                SearchedLine(sixth, king_moves + "parsing:Kh2\nparsing:Ra8#\n6 move(s) parsed.\n\n", kBackRankDiagram,
                             3) +
                "right! (3/4)\n" +
                SearchedLine(seventh, king_moves + "parsing:Kh2\nparsing:Ra7\nparsing:Ra8#\n7 move(s) parsed.\n\n",
                             kBackRankDiagram, 3) +
                "right! (4/5)\n" +
                SearchedLine(unterminated, "parsing:Ra8#\n1 move(s) parsed.\n\n", kBackRankDiagram, 3) +
                "right! (5/6)\n" + Tally(5, 1) + kSuiteEnd);
}

// However the list of expected moves is written, it is read whole, or the
// line is skipped with a message and not scored: a line is never scored
// without a move to compare.
TEST(TestSuite, MoveListsReadWholeOrRefused) {
  // The case with operations before bm has traps on purpose: an avoid move, a semicolon inside a
  // quoted id and the mate's text inside a quoted comment. None of them may end up in the list, so
  // its only parsing line is the one for the move after bm.
  struct Case {
    const char* name;
    std::string line, parsed;  // parsed: the parsing lines, "" when the line is skipped
  } cases[] = {
      {"no closing ;", kBackRank + " bm Kf1 Ra8#", "parsing:Kf1\nparsing:Ra8#\n"},
      {"tabs between the moves", kBackRank + " bm\tKf1\tRa8#;", "parsing:Kf1\nparsing:Ra8#\n"},
      {"tabs between the fields", "6k1/5ppp/8/8/8/8/8/R5K1\tw\t-\t-\tbm\tRa8#;", "parsing:Ra8#\n"},
      {"; on its own", kBackRank + " bm Ra8# ;", "parsing:Ra8#\n"},
      {"; glued to the next operation", kBackRank + " bm Ra8#;id \"x\";", "parsing:Ra8#\n"},
      {"the next operation without ;", kBackRank + " bm Kf1 Ra8# id \"x\";", "parsing:Kf1\nparsing:Ra8#\n"},
      {"operations before bm", kBackRank + " am Kf1; id \"a; b\"; c0 \"Ra8#\"; bm Ra8#;", "parsing:Ra8#\n"},
      {"more than six moves", kBackRank + " bm Kf1 Kf2 Kg2 Kh1 Kh2 Ra2 Ra3 Ra4 Ra5 Ra6 Ra7 Ra8#;",
       "parsing:Kf1\nparsing:Kf2\nparsing:Kg2\nparsing:Kh1\nparsing:Kh2\nparsing:Ra2\nparsing:Ra3\nparsing:Ra4\n"
       "parsing:Ra5\nparsing:Ra6\nparsing:Ra7\nparsing:Ra8#\n"},
      {"bm without a move", kBackRank + " bm", ""},
      {"bm and ;", kBackRank + " bm;", ""},
      {"nothing after the position", kBackRank, ""},
      {"only an avoid move", kBackRank + " am Kf1; id \"x\";", ""},
  };
  for (const Case& c : cases) {
    RunResult r = RunSuite(c.line + "\n", "ts=suite.epd");
    EXPECT_EQ(r.status, 0) << c.name;
    // Each parsing line ends in one line end, so counting those counts the moves:
    // "parsing:Kf1\nparsing:Ra8#\n" gives 2.
    const int moves = static_cast<int>(std::count(c.parsed.begin(), c.parsed.end(), '\n'));
    const std::string parsed = c.parsed + std::to_string(moves) + " move(s) parsed.\n\n";
    // An empty parsed marks a line to be refused, with both totals at 0. The other lists all
    // contain Ra8#, the only mate, so being read whole means being right.
    const std::string scored = c.parsed.empty()
                                   ? kSeparator + c.line + "\nline 1 skipped: no expected move\n" + Tally(0, 0)
                                   : SearchedLine(c.line, parsed, kBackRankDiagram, 3) + "right! (1/1)\n" + Tally(1, 0);
    EXPECT_EQ(WithoutSearchFigures(r.out), SuiteHead("suite.epd") + scored + kSuiteEnd) << c.name;
  }
}

TEST(TestSuite, LinesDecidedWithoutASearch) {
  // Stalemate: no move can be expected, so the line is not scored; a single reply is played unsearched.
  const std::string stalemate = "k7/8/1K6/8/8/8/8/1R6 b - - bm";
  // The white king on g6 covers g7 and h7, so Kg8 is Black's only move.
  const std::string single = "7k/8/6K1/8/8/8/8/R7 b - - bm Kg8;";
  RunResult r = RunSuite(stalemate + "\n" + single + "\n", "ts=suite.epd");
  EXPECT_EQ(r.status, 0);
  // r.out is compared unfiltered: a thinking line or a statistics block would fail the test. The
  // scored line therefore goes straight from the time limits to its verdict, with no game stage
  // and no separators. The first line stops at bm, so it is skipped and only one line is in the
  // totals.
  EXPECT_EQ(r.out, SuiteHead("suite.epd") + kSeparator + stalemate + "\nline 1 skipped: no expected move\n" +
                       kSeparator + single + "\nparsing:Kg8\n1 move(s) parsed.\n\n" +
                       "\n"
                       "- - - - - - - k \n"
                       "- - - - - - - - \n"
                       "- - - - - - K -      black to move\n"
                       "- - - - - - - -      no ep\n"
                       "- - - - - - - -      no castling rights\n"
                       "- - - - - - - - \n"
                       "- - - - - - - - \n"
                       "R - - - - - - - \n"
                       "\n" +
                       kSuiteTimes + "right! (1/1)\n" + Tally(1, 0) + kSuiteEnd);
}

TEST(TestSuite, UnreadableFilesAndMoves) {
  // A suite that cannot be read fails with the reason, and without totals.
  const std::string dir = ScratchDir();
  // A directory can be opened but not read, so it gets the "couldn't read" message where the
  // absent file gets "couldn't open".
  std::filesystem::create_directory(dir + "/folder.epd");
  struct FileCase {
    std::string file, message;
  } files[] = {
      {"absent.epd", "couldn't open test suite file absent.epd: No such file or directory\n"},
      {"folder.epd", "couldn't read test suite file folder.epd: Is a directory\n"},
      // Reading fails at once: no address 0 is mapped.
      {"/proc/self/mem", "couldn't read test suite file /proc/self/mem after line 0: Input/output error\n"},
  };
  for (const FileCase& c : files) {
    // The relative names are looked up in dir because the shell changes into it first. None of
    // these runs changes dir's suite files, so the cases can share it.
    RunResult r = RunProgram(VANTREL_BIN, "ts=" + c.file, "", dir);
    EXPECT_EQ(r.status, 1) << c.file;
    // The head with the file's name and the hash line is printed before the failure, and the
    // closing lines still follow it. Only the tally is left out, and the status is 1.
    EXPECT_EQ(r.out, SuiteHead(c.file) + c.message + kSuiteEnd) << c.file;
  }

  // An expected move the position does not have ends the run at once.
  struct Case {
    const char* name;
    // With counters after the position, the "0" is taken for the first expected move; parsing
    // stops there, so the 1 and the bm behind it are never printed.
    std::string line, parsing;
  } cases[] = {
      {"move counters after the position", kBackRank + " 0 1 bm Ra8#;", "parsing:0\n"},
      {"a move the rook cannot make", kBackRank + " bm Rb2;", "parsing:Rb2\n"},
  };
  for (const Case& c : cases) {
    // The second line is a good one and must leave no trace in the output, which shows that the
    // run ended at the first.
    RunResult r = RunSuite(c.line + "\n" + kScholar + " bm Qxf7#;\n", "ts=suite.epd");
    EXPECT_EQ(r.status, 1) << c.name;
    // This exit prints the diagram last, without the tally and without kSuiteEnd, unlike the
    // unreadable files above.
    EXPECT_EQ(r.out, SuiteHead("suite.epd") + kSeparator + c.line + "\n" + c.parsing + "couldn't parse move!\n" +
                         kBackRankDiagram)
        << c.name;
  }
}

namespace {

// Both programs are held to one constant, so they must search the same tree. A change to the
// engine that alters the node count fails here until kBenchSignature is changed with it. Times and
// speed vary and are not compared.
void ExpectBenchSignature(const char* program) {
  RunResult r = RunProgram(program, "bench", "", ScratchDir());
  EXPECT_EQ(r.status, 0) << program;
  EXPECT_EQ(BenchNodes(r.out), kBenchSignature) << program << ":\n" << r.out;
}

}  // namespace

TEST(Bench, SignatureOfTheEngine) { ExpectBenchSignature(VANTREL_BIN); }
TEST(Bench, SignatureOfTheParallelStartUp) { ExpectBenchSignature(VANTREL_PAR_BIN); }

TEST(Bench, NodeCountIsTheSameInEveryRunAndBothPrograms) {
  RunResult first = RunProgram(VANTREL_BIN, "bench=4", "", ScratchDir());
  RunResult second = RunProgram(VANTREL_BIN, "bench=4", "", ScratchDir());
  RunResult parallel = RunProgram(VANTREL_PAR_BIN, "bench=4", "", ScratchDir());
  for (const RunResult* r : {&first, &second, &parallel}) {
    EXPECT_EQ(r->status, 0);
    // Run as an option, the bench ends with "cleaning up..." directly after its total; the
    // "bye..." of a console session doesn't appear.
    EXPECT_TRUE(std::regex_search(r->out, std::regex("\nbench: [0-9]+ nodes [0-9]+ ms [0-9]+ nps\ncleaning up...\n$")))
        << r->out;
  }
  const long long nodes = BenchNodes(first.out);
  // Without this, three outputs lacking the bench line would all give -1 and pass as equal.
  EXPECT_GT(nodes, 0);
  EXPECT_EQ(BenchNodes(second.out), nodes);
  EXPECT_EQ(BenchNodes(parallel.out), nodes);

  // The total is the sum over the eleven positions, each searched to the depth asked for.
  std::regex position("\nbench position ([0-9]+)/11: depth ([0-9]+), ([0-9]+) nodes, [0-9]+ ms, best ");
  long long sum = 0;
  int count = 0;
  // The pattern stops at "best ", before the line's end, so the line end that opens the next match
  // is still there to be found. The numbers are checked against count, which also proves that the
  // positions come in order with none left out.
  for (std::sregex_iterator it(first.out.begin(), first.out.end(), position), end; it != end; ++it) {
    count++;
    EXPECT_EQ((*it)[1], std::to_string(count));
    EXPECT_EQ((*it)[2], "4");
    sum += std::stoll((*it)[3]);
  }
  EXPECT_EQ(count, 11);
  // Ties the printed total to its parts: a position counted twice or left out of the total shows
  // here.
  EXPECT_EQ(sum, nodes);
}

TEST(Bench, ConsoleCommandMatchesTheOptionAndKeepsTheGame) {
  const std::string fen = "8/8/8/4k3/8/8/4P3/4K3 b - - 0 1";
  const std::string diagram =
      "\n"
      "- - - - - - - - \n"
      "- - - - - - - - \n"
      "- - - - - - - -      black to move\n"
      "- - - - k - - -      no ep\n"
      "- - - - - - - -      no castling rights\n"
      "- - - - - - - - \n"
      "- - - - P - - - \n"
      "- - - - K - - - \n"
      "\n";
  RunResult option = RunProgram(VANTREL_BIN, "bench=3", "", ScratchDir());
  // The first bench has another depth than the one compared. If it left anything behind that
  // influences a search, the count of bench 3 would differ from that of the fresh option run.
  RunResult console =
      RunProgram(VANTREL_BIN, "", "setboard " + fen + "\nbench 2\ndb\nbench 3\nreps\nquit\n", ScratchDir());
  EXPECT_EQ(console.status, 0);
  ASSERT_GT(BenchNodes(option.out), 0) << option.out;

  std::regex bench_line("\nbench: ([0-9]+) nodes [0-9]+ ms [0-9]+ nps\n");
  std::sregex_iterator it(console.out.begin(), console.out.end(), bench_line), end;
  // An assertion, because the end iterator must not be dereferenced below. The iterator also
  // refers to bench_line and console.out, which have to outlive it.
  ASSERT_NE(it, end) << console.out;
  // Right after the first bench, the board is the one set up before it.
  const size_t after_first = static_cast<size_t>(it->position(0) + it->length(0));
  EXPECT_EQ(console.out.substr(after_first, diagram.size()), diagram);
  ++it;
  ASSERT_NE(it, end) << console.out;
  EXPECT_EQ(std::stoll((*it)[1]), BenchNodes(option.out));
  // position counts from the start of console.out for the second match too, not from the end of
  // the first.
  const size_t after_second = static_cast<size_t>(it->position(0) + it->length(0));
  // Everything after the second bench is compared, down to the closing lines, so nothing else may
  // be printed.
  EXPECT_EQ(console.out.substr(after_second), "num reps=0\n" + kBye);
}

TEST(Console, SeeAndReps) {
  // The expected figures fit a pawn of 100, a knight of 400, a rook of 600 and a queen of 1000.
  // Nxe5 wins a pawn and loses the knight: 100 - 400 = -300. Qxd5 gives 100 - 1000 = -900, Rxd5
  // 100 - 600 = -500. The promotion takes a rook and loses what counts as a pawn: 600 - 100 = 500.
  struct Case {
    const char* fen;
    const char* move;
    const char* reply;
  } cases[] = {
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "exd5", "see for exd5 = 400\n"},
      {"4k3/8/8/4n3/8/5N2/8/4K3 w - - 0 1", "Nxe5", "see for Nxe5 = 400\n"},
      {"4k3/8/8/8/3p4/4N3/8/4K3 b - - 0 1", "dxe3", "see for dxe3 = 400\n"},
      // The pawn is defended by the knight on c6; the coordinate text is echoed in algebraic form.
      {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "f3e5", "see for Nxe5 = -300\n"},
      {"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "Qxd5", "see for Qxd5 = -900\n"},
      // The queen behind the rook joins in: black does not recapture.
      {"4r1k1/4r3/8/8/8/8/4R3/4Q1K1 w - - 0 1", "Rxe7", "see for Rxe7 = 600\n"},
      // The rook uncovers the black rook behind it.
      {"4k3/8/8/3p4/3R4/8/7K/3r4 w - - 0 1", "Rxd5", "see for Rxd5 = -500\n"},
      {"4k3/8/3p4/8/8/5N2/8/4K3 w - - 0 1", "Ne5", "see for Ne5 = -400\n"},
      {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "Kxd2", "see for Kxd2 = 100\n"},
      // En passant takes an empty square; a promoting pawn is still worth a pawn.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "see for exd6 = 0\n"},
      {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=Q", "see for exd8=Q+ = 500\n"},
      {"3rk3/8/8/8/8/8/3p4/4K3 w - - 0 1", "Kxd2", "Illegal move: Kxd2\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e5", "Illegal move: e5\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "zz", "Illegal move: zz\n"},
  };
  for (const Case& c : cases) {
    // Each case has a process of its own, so no board or table is carried over from the case
    // before.
    RunResult r =
        RunProgram(VANTREL_BIN, "", std::string("setboard ") + c.fen + "\nsee " + c.move + "\nquit\n", ScratchDir());
    EXPECT_EQ(r.status, 0) << c.fen;
    // An illegal or unreadable move only gets a message: the session goes on to quit, says goodbye
    // and ends with status 0.
    EXPECT_EQ(r.out, kHead + c.reply + kBye) << c.fen << " see " << c.move;
  }

  // The second position is set up with a halfmove clock of 99, yet reps stays 0: the clock of a
  // FEN doesn't count as repetitions.
  RunResult reps =
      RunProgram(VANTREL_BIN, "", "reps\nsetboard 4k3/8/8/8/8/8/8/4K2R w K - 99 80\nreps\nquit\n", ScratchDir());
  EXPECT_EQ(reps.out, kHead + "num reps=0\nnum reps=0\n" + kBye);
  // After xboard these commands are refused word by word, so the arguments e4 and 1 get errors of
  // their own. quit then ends the session without the text of kBye.
  RunResult xboard = RunProgram(VANTREL_BIN, "", "xboard\nsee e4\nreps\nbench 1\nquit\n", ScratchDir());
  EXPECT_EQ(xboard.out, kHead +
                            "Error (unknown command): see\nError (unknown command): e4\n"
                            "Error (unknown command): reps\nError (unknown command): bench\n"
                            "Error (unknown command): 1\n");
}

// Every line a search prints keeps its exact form; only the figures vary.
TEST(SearchOutput, ThinkingStatisticsAndWindowLinesKeepTheirForm) {
  RunResult r = RunProgram(VANTREL_BIN, "bench=5", "", ScratchDir());
  ASSERT_EQ(r.status, 0);
  // A fail-high line has "&   +++" in place of the mark, a blank and five characters of score.
  // Both are seven characters wide, so the columns behind them stay in line.
  const std::regex thinking("[ 0-9][0-9]([.&] [ 0-9-]{5}|&   \\+\\+\\+) [ 0-9]{6} [ 0-9]{9}   ([^ ]+ )+");
  const std::regex window("(\\+\\+\\+|---) \\(-?[0-9]+,-?[0-9]+\\) -> \\(-?[0-9]+,-?[0-9]+\\)");
  // The order is that of the printed block: the loop below matches the first line against the
  // first form and so on.
  const std::regex stats[] = {
      std::regex("nodes  ==> interior: [0-9]+k; quiescence: [0-9]+k; total: [0-9]+k; nps: [0-9]+k"),
      std::regex("hash   ==> probes: [0-9]+k; hits: [0-9]+k \\([0-9]+%\\); fh: [0-9]+k \\([0-9]+%\\); fl: [0-9]+k; "
                 "ex: [0-9]+k"),
      std::regex("ord    ==> fh_1st: [0-9]+%"),
      std::regex("ext    ==> pp: [0-9]+; recap: [0-9]+; check: [0-9]+; 1reply: [0-9]+"),
      std::regex("prunes ==> qsearch: [0-9]+"),
  };
  const std::string separator(70, '=');
  std::istringstream lines(r.out);
  std::string line;
  int thinking_lines = 0, window_lines = 0, blocks = 0;
  while (std::getline(lines, line)) {
    // The lines of a proper block are consumed in the branch below, so a counter line that arrives
    // here stands outside one.
    if (line.find("==>") != std::string::npos) {
      ADD_FAILURE() << "statistics line outside its block: " << line;
    } else if (line == separator) {
      // Five statistics lines, then the closing separator after a blank line.
      for (const std::regex& form : stats) {
        // An assertion, since after a failed read the loop would go on testing stale text.
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_TRUE(std::regex_match(line, form)) << line;
      }
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line, "");
      // The closing separator has to be read here. Left to the outer loop, it would be taken for
      // the start of another block.
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line, separator);
      blocks++;
    } else if (line.rfind("+++ ", 0) == 0 || line.rfind("--- ", 0) == 0) {
      // Only a line that begins with the signs counts as a window line; a thinking line can
      // contain "+++" too, but after its depth.
      EXPECT_TRUE(std::regex_match(line, window)) << line;
      window_lines++;
    } else if (line.size() > 3 && (line[2] == '.' || line[2] == '&')) {
      // Lines are sorted by their third character alone, and the full form is checked afterwards,
      // so a thinking line with a damaged column fails instead of being passed over.
      EXPECT_TRUE(std::regex_match(line, thinking)) << line;
      thinking_lines++;
    }
  }
  EXPECT_EQ(blocks, 11);  // one block for each bench position
  // These lower bounds keep the test from passing on an output with no such lines at all, where
  // the checks in the loop would never run.
  EXPECT_GT(thinking_lines, 20);
  EXPECT_GT(window_lines, 0);
}
