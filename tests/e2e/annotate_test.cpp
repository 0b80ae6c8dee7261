// End-to-end: the annotate= job, its annotated games and graphs, game ranges, worker processes and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ci.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "fixtures.h"
#include "pgn.h"

namespace {

// Two games: the first with the blunder 3...Nf6??, which allows mate at
// once; the second with a comment and a variation of its own, and a knight
// move that its file tells apart.
const std::string kTwoGames =
    "[Event \"Fixture\"]\n[Round \"1\"]\n[White \"Amy\"]\n[Black \"Bo & Co\"]\n[Result \"1-0\"]\n\n"
    "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n\n"
    "[Event \"Fixture\"]\n[Round \"2\"]\n[White \"Bo & Co\"]\n[Black \"Amy\"]\n[Result \"1/2-1/2\"]\n\n"
    "1. d4 d5 2. c4 e6 3. Nc3 Nf6 {a comment} 4. Bg5 (4. Nf3) Be7 5. Nf3 Nbd7 1/2-1/2\n";
constexpr int kPlies[2] = {7, 10};
const std::string kDepth = "depth=4";

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string DirWithGames(const std::string& text = kTwoGames) {
  const std::string dir = ScratchDir();
  WriteText(dir + "/games.pgn", text);
  return dir;
}

RunResult Annotate(const std::string& dir, const std::string& options, const std::string& file = "games.pgn") {
  return RunProgram(VANTREL_BIN, options + " annotate=" + file, "", dir);
}

// The moves of every game's main line, as the engine's own reader plays them.
std::vector<std::vector<int>> read_moves;
void StartGame(bool) { read_moves.emplace_back(); }
void TakeMove(int move) { read_moves.back().push_back(move); }

std::vector<std::vector<int>> MainLines(const std::string& path) {
  EnsureTables();
  read_moves.clear();
  PgnHooks hooks;
  hooks.on_game = StartGame;
  hooks.on_played = TakeMove;
  FILE* f = std::fopen(path.c_str(), "r");
  EXPECT_NE(f, nullptr) << path;
  if (!f) return {};
  ReadPgnGames(f, hooks);
  std::fclose(f);
  return read_moves;
}

int Count(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// An empty string when text is well-formed XML (one root, tags nested and
// closed, attributes quoted, only the five named entities and numeric
// ones), else what is wrong.
std::string XmlFault(const std::string& text) {
  std::vector<std::string> open;
  int roots = 0;
  const std::regex tag(R"(^<(/?)([A-Za-z_][\w.:-]*)((?:\s+[\w.:-]+\s*=\s*("[^"<]*"|'[^'<]*'))*)\s*(/?)>)");
  const std::regex entity(R"(^&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);)");
  size_t i = text.rfind("<?xml", 0) == 0 ? text.find("?>") + 2 : 0;
  for (std::smatch m; i < text.size();) {
    const std::string rest = text.substr(i);
    if (text[i] == '<') {
      if (!std::regex_search(rest, m, tag)) return "a bad tag at byte " + std::to_string(i);
      if (m[1].length()) {
        if (open.empty() || open.back() != m[2]) return "</" + m[2].str() + "> closes no open tag";
        open.pop_back();
      } else if (!m[5].length()) {
        if (open.empty()) roots++;
        open.push_back(m[2]);
      } else if (open.empty()) {
        roots++;
      }
      i += m[0].length();
    } else if (text[i] == '&') {
      if (!std::regex_search(rest, m, entity)) return "a bad entity at byte " + std::to_string(i);
      i += m[0].length();
    } else {
      if (open.empty() && !std::isspace(static_cast<unsigned char>(text[i]))) return "text outside the root";
      i++;
    }
  }
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  return roots == 1 ? "" : "not one root element";
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("logfile.", 0) != 0) names.insert(name);
  }
  return names;
}

}  // namespace

TEST(AnnotateJob, XmlFaultSeesFaults) {
  EXPECT_EQ(XmlFault("<?xml version=\"1.0\"?>\n<a x=\"1\"><b/>t &amp; u</a>\n"), "");
  EXPECT_NE(XmlFault("<a><b></a></b>"), "");
  EXPECT_NE(XmlFault("<a>Bo & Co</a>"), "");
  EXPECT_NE(XmlFault("<a x=1></a>"), "");
  EXPECT_NE(XmlFault("<a></a><b></b>"), "");
}

// The moves read back are the games' own, the blunder is marked ?? with a
// better line, each game ends with its marks, and each graph is XML with
// one point per half-move and one dot per marked move.
TEST(AnnotateJob, TwoGamesAtAFixedDepth) {
  const std::string dir = DirWithGames();
  const RunResult r = Annotate(dir, kDepth);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(
      std::regex_search(r.out, std::regex("\ngames annotated: 2, skipped: 0, positions: 19, time: [0-9]+\\.[0-9]{3} s\n"
                                          "execution complete, terminating process...\n")))
      << r.out;
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"games.pgn", "annotated.pgn", "annotated-1.svg", "annotated-2.svg"}));
  const std::string pgn = ReadFile(dir + "/annotated.pgn");
  EXPECT_EQ(MainLines(dir + "/annotated.pgn"), MainLines(dir + "/games.pgn"));
  EXPECT_EQ(MainLines(dir + "/annotated.pgn").size(), 2u);
  // The mate it allows shows as White's, and a better move of Black's follows.
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(pgn, m, std::regex(R"(3\.\.\.\s+Nf6\s+\$4\s+\{\+M1/[0-9]+\}\s+\(\s+3\.\.\.\s+(\S+)\s)")))
      << pgn;
  EXPECT_NE(m[1], "Nf6");
  EXPECT_TRUE(std::regex_search(pgn, std::regex(R"(4\.\s+Qxf7#\s+\{\+M0/0\}\s+\{White: 0 \?\?, [0-9]+ \?, [0-9]+ \?!; )"
                                                R"(Black: 1 \?\?, [0-9]+ \?, [0-9]+ \?!\}\s+1-0\n)")))
      << pgn;
  EXPECT_TRUE(std::regex_search(pgn, std::regex(R"(5\.\.\.\s+Nbd7\s)"))) << pgn;
  EXPECT_TRUE(HasLines(pgn, "[White \"Amy\"]\n[Black \"Bo & Co\"]\n[Result \"1-0\"]\n")) << pgn;
  EXPECT_EQ(Count(pgn, std::regex(R"(\{[+-]?(M[0-9]+|[0-9]+\.[0-9]{2})/[0-9]+\})")) -
                Count(pgn, std::regex(R"(\(\s+[0-9]+\.+\s+\S+\s+\{)")),
            kPlies[0] + kPlies[1]);
  const std::vector<std::string> games = {pgn.substr(0, pgn.find("[Event", 1)), pgn.substr(pgn.find("[Event", 1))};
  for (int n = 1; n <= 2; n++) {
    const std::string svg = ReadFile(dir + "/annotated-" + std::to_string(n) + ".svg");
    EXPECT_EQ(XmlFault(svg), "") << svg;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex("points=\"([^\"]*)\""))) << svg;
    const std::string points = m[1];
    EXPECT_EQ(Count(points, std::regex(R"([0-9.]+,[0-9.]+)")), kPlies[n - 1]) << points;
    EXPECT_EQ(Count(svg, std::regex("<circle ")), Count(games[n - 1], std::regex(R"(\s\$[246]\s)"))) << svg;
  }
  EXPECT_NE(ReadFile(dir + "/annotated-1.svg").find("<title>Amy - Bo &amp; Co, 1-0</title>"), std::string::npos);
}

// Other readers read the annotated games with the same moves.
TEST(AnnotateJob, PgnExtractReadsTheSameMoves) {
  const char* tool = "/usr/games/pgn-extract";
  struct stat st;
  if (stat(tool, &st) != 0) SKIP_OR_FAIL_IN_CI("pgn-extract is not installed");
  const std::string dir = DirWithGames();
  ASSERT_EQ(Annotate(dir, kDepth).status, 0);
  auto moves = [&](const char* file) {
    const std::string out = dir + "/" + file + ".moves";
    const std::string command =
        std::string(tool) + " -s -C -N -V --notags -w1000 -o" + out + " " + dir + "/" + file + " 2>" + dir + "/errors";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadFile(dir + "/errors"), "");
    return ReadFile(out);
  };
  const std::string expected = moves("games.pgn");
  EXPECT_TRUE(HasLines(expected, "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n")) << expected;
  EXPECT_EQ(moves("annotated.pgn"), expected);
}

// threads=N shares the games among worker processes and games=A-B takes a
// part of them: the joined parts are the whole job's file, byte for byte.
TEST(AnnotateJob, WorkersAndRangesGiveTheWholeJob) {
  const std::string dir = DirWithGames(kTwoGames + "\n" + kTwoGames);
  ASSERT_EQ(Annotate(dir, kDepth).status, 0);
  const std::string whole = ReadFile(dir + "/annotated.pgn");
  const std::string graph = ReadFile(dir + "/annotated-3.svg");
  const RunResult r = Annotate(dir, "threads=2 " + kDepth);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(HasLines(r.out, "games annotated: 4, skipped: 0, positions: 38")) << r.out;
  EXPECT_EQ(ReadFile(dir + "/annotated.pgn"), whole);
  EXPECT_EQ(ReadFile(dir + "/annotated-3.svg"), graph);
  ASSERT_EQ(Annotate(dir, kDepth + " games=1-1 annotated=a.pgn").status, 0);
  ASSERT_EQ(Annotate(dir, kDepth + " games=2-3 annotated=b.pgn").status, 0);
  const RunResult last = Annotate(dir, kDepth + " games=4- annotated=c.pgn");
  ASSERT_EQ(last.status, 0);
  EXPECT_TRUE(HasLines(last.out, "games annotated: 1, skipped: 0, positions: 11")) << last.out;
  EXPECT_EQ(ReadFile(dir + "/a.pgn") + ReadFile(dir + "/b.pgn") + ReadFile(dir + "/c.pgn"), whole);
  EXPECT_EQ(FilesIn(dir),
            (std::set<std::string>{"games.pgn", "annotated.pgn", "a.pgn", "b.pgn", "c.pgn", "annotated-1.svg",
                                   "annotated-2.svg", "annotated-3.svg", "annotated-4.svg"}));
}

// A game the reader cannot play is named with its reason and passed over;
// the others are annotated.
TEST(AnnotateJob, UnplayableGamesAreSkipped) {
  const std::string dir = DirWithGames(
      "[White \"A\"]\n\n1. e4 e5 2. Ke3 Nc6 *\n\n"
      "[FEN \"7k/8/8/8/8/8/8/K7 w - - 0 1\"]\n\n1. Kb1 *\n\n"
      "1. e4 e5 2. Nf3 1-0\n\n"
      "[White \"B\"]\n\n1... e5 2. Nf3 1-0\n");
  const RunResult r = Annotate(dir, "depth=2");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(HasLines(r.out,
                       "game 1 skipped: 2. Ke3 is no legal move there\n"
                       "game 2 skipped: it starts from a set-up position (FEN tag)\n"
                       "game 4 skipped: 1. e5 is no legal move there\n"
                       "games annotated: 1, skipped: 3, positions: 4"))
      << r.out;
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"games.pgn", "annotated.pgn", "annotated-3.svg"}));
}

// Inputs that give no game to annotate, and ranges or depths the job cannot
// take, end it with status 1 and keep the annotated file there was.
TEST(AnnotateJob, BadInputsKeepTheOldFile) {
  const std::string dir = DirWithGames();
  WriteText(dir + "/empty.pgn", "");
  WriteText(dir + "/unplayable.pgn", "1. e4 e5 2. Ke3 *\n");
  std::filesystem::create_directory(dir + "/folder.pgn");
  WriteText(dir + "/annotated.pgn", "old\n");
  const std::string kept = "; annotated.pgn left as it was\n";
  struct Case {
    std::string options, file, message;
  } cases[] = {
      {"", "empty.pgn", "no games found in empty.pgn" + kept},
      {"", "missing.pgn", "couldn't open PGN file missing.pgn: No such file or directory\n"},
      {"", "folder.pgn", "couldn't read PGN file folder.pgn: Is a directory\n"},
      {"", "unplayable.pgn",
       "game 1 skipped: 2. Ke3 is no legal move there\nno game of unplayable.pgn could be annotated" + kept},
      {"games=3-", "games.pgn", "games=3-: games.pgn holds 2 games" + kept},
      {"games=2-1", "games.pgn", "games=2-1: a range of games is A-B, A- or A, from 1\n"},
      {"games=0", "games.pgn", "games=0: a range of games is A-B, A- or A, from 1\n"},
      {"games=1-x", "games.pgn", "games=1-x: a range of games is A-B, A- or A, from 1\n"},
      {"depth=0", "games.pgn", "depth=0: the depth is 1 to 50\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Annotate(dir, c.options, c.file);
    EXPECT_EQ(r.status, 1) << c.options << " " << c.file;
    EXPECT_TRUE(HasLines(r.out, c.message)) << r.out;
    EXPECT_EQ(ReadFile(dir + "/annotated.pgn"), "old\n");
  }
  EXPECT_EQ(FilesIn(dir),
            (std::set<std::string>{"games.pgn", "empty.pgn", "unplayable.pgn", "folder.pgn", "annotated.pgn"}));
}

// A folder the job may not write: the annotated file there stays as it was,
// and no temporary file is left.
TEST(AnnotateJob, UnwritableFolderKeepsTheOldFile) {
  const std::string dir = DirWithGames();
  const std::string folder = dir + "/out";
  std::filesystem::create_directory(folder);
  WriteText(folder + "/annotated.pgn", "old\n");
  chmod(folder.c_str(), 0555);
  const RunResult r =
      RunProgramUnprivileged(VANTREL_BIN, "depth=2 annotated=out/annotated.pgn annotate=games.pgn", "", dir);
  if (r.status == -1) GTEST_SKIP() << "no unprivileged user to run as: an unwritable folder cannot be made";
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(HasLines(r.out,
                       "couldn't write out/annotated.pgn: Permission denied; out/annotated.pgn left as it was\n"
                       "execution complete, terminating process...\n"))
      << r.out;
  EXPECT_EQ(ReadFile(folder + "/annotated.pgn"), "old\n");
  EXPECT_EQ(FilesIn(folder), std::set<std::string>{"annotated.pgn"});
  EXPECT_FALSE(std::filesystem::exists(dir + "/annotated-1.svg"));
}
