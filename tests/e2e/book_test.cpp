// End-to-end: pgntobook in both programs, the console book command, and failed book jobs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "apply.h"
#include "ci.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "fixtures.h"
#include "legal.h"
#include "notation.h"

namespace {

// 1.Nf3 ten times, 1.e4 thirty times: the two book moves of the start position.
std::string TwoMoveBook() {
  std::string pgn;
  for (int i = 0; i < 40; i++) pgn += std::string("[Event \"e2e\"]\n\n1. ") + (i < 10 ? "Nf3" : "e4") + " *\n\n";
  return pgn;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs pgntobook=games.pgn in a fresh directory holding the given game file.
RunResult BuildIn(const char* program, const std::string& pgn_text, const std::string& link_to, std::string* book) {
  std::string dir = ScratchDir();
  if (link_to.empty())
    WriteText(dir + "/games.pgn", pgn_text);
  else
    std::filesystem::create_symlink(link_to, dir + "/games.pgn");
  RunResult r = RunProgram(program, "pgntobook=games.pgn", "", dir);
  *book = ReadFile(dir + "/book.dat");
  return r;
}

// Every first move with every reply of 20 (none of them disturbs another):
// 400 games, 420 records, about 13 KB of book.
std::string ManyGames() {
  const char* white[] = {"a3", "a4", "b3", "b4", "c3", "c4", "d3",  "d4",  "e3",  "e4",
                         "f3", "f4", "g3", "g4", "h3", "h4", "Na3", "Nc3", "Nf3", "Nh3"};
  const char* black[] = {"a6", "a5", "b6", "b5", "c6", "c5", "d6",  "d5",  "e6",  "e5",
                         "f6", "f5", "g6", "g5", "h6", "h5", "Na6", "Nc6", "Nf6", "Nh6"};
  std::string pgn;
  for (const char* w : white)
    for (const char* b : black) pgn += std::string("[Event \"e2e\"]\n\n1. ") + w + " " + b + " *\n\n";
  return pgn;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(BookJob, BothProgramsWriteTheSameBook) {
  std::string books[2];
  const char* programs[2] = {VANTREL_BIN, VANTREL_PAR_BIN};
  for (int i = 0; i < 2; i++) {
    RunResult r = BuildIn(programs[i], TwoMoveBook(), "", &books[i]);
    EXPECT_EQ(r.status, 0) << programs[i];
    EXPECT_EQ(r.out, kBanner + kNoBook +
                         "processing pgn file games.pgn  ...\n\n"
                         "\n\nsorting list...done\n"
                         "tagging duplicate entries...done, tagged 38 of 40 records.\n"
                         "writing to file...done.\n"
                         "freeing memory used for book entry list...done.\n"
                         "\n\nprocessed 40 games, 40 positions\n"
                         "execution complete, terminating process...\n"
                         "cleaning up...\n");
  }
  EXPECT_EQ(books[0].size(), 4u + 2 * 32);
  EXPECT_EQ(books[0], books[1]);
}

// Real games move every kind of piece, so they also cover the slider tables
// that the two programs fill in different ways.
TEST(BookJob, BothProgramsWriteTheSameBookFromRealGames) {
  std::filesystem::path dir = std::filesystem::path(VANTREL_DATA_DIR) / "pgn";
  std::error_code ec;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".pgn") continue;
    files++;
    std::string serial, parallel;
    std::string target = std::filesystem::absolute(e.path()).string();
    EXPECT_EQ(BuildIn(VANTREL_BIN, "", target, &serial).status, 0);
    EXPECT_EQ(BuildIn(VANTREL_PAR_BIN, "", target, &parallel).status, 0);
    EXPECT_GT(serial.size(), 4u + 1000 * 32) << target;
    EXPECT_EQ(serial, parallel) << target;
  }
  if (!files) SKIP_OR_FAIL_IN_CI("no PGN files in " << dir << ": real games not compared");
}

// The first choice continues the key generator's sequence at its 1703rd
// number (9 modulo the total 40: Nf3, first in list order with count 10),
// the second takes the next one (28: e4).
TEST(BookJob, ConsoleBookCommand) {
  std::string dir = ScratchDir();
  WriteText(dir + "/games.pgn", TwoMoveBook());
  ASSERT_EQ(RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir).status, 0);
  struct Case {
    const char* input;
    std::string replies;
  } cases[] = {
      {"book\nbook\nquit\n", "selected book move: Nf3\nselected book move: e4\n"},
      {"setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1\nbook\nquit\n", "no book move selected\n"},
  };
  for (const char* program : {VANTREL_BIN, VANTREL_PAR_BIN}) {
    for (const Case& c : cases) {
      RunResult r = RunProgram(program, "", c.input, dir);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, kBanner + kHashLine + c.replies + kBye) << program << " " << c.input;
    }
  }
  RunResult r = RunProgram(VANTREL_BIN, "", "book\nquit\n", ScratchDir());
  EXPECT_EQ(r.out, kBanner + kNoBook + kHashLine + "no book move selected\n" + kBye);
}

// A build stopped by a file-size limit while it writes (the limit of a shell,
// in blocks of 512 or 1024 bytes, far below the new book) fails with a
// reason and keeps the previous book byte for byte, leaving nothing behind.
TEST(BookJob, BuildStoppedByAFileSizeLimitKeepsTheOldBook) {
  std::string dir = ScratchDir();
  WriteText(dir + "/games.pgn", TwoMoveBook());
  ASSERT_EQ(RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir).status, 0);
  std::string old_book = ReadFile(dir + "/book.dat");
  WriteText(dir + "/games.pgn", ManyGames());
  RunResult r = RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir, "ulimit -f 4");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(HasLines(r.out, "writing to file...\ncouldn't write book.dat: File too large\n")) << r.out;
  std::string book = ReadFile(dir + "/book.dat");
  EXPECT_TRUE(book == old_book) << "book of " << book.size() << " bytes, not the old one of " << old_book.size();
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"book.dat", "games.pgn", "logfile.00", "logfile.01"}));
  r = RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir + "/book.dat").size(), 4u + 420 * 32) << "the same build without the limit";
}

namespace {

// Games of 30 random legal half-moves: nearly every position is new, so
// 4000 of them make a book of some 3 MB, long enough to write to be caught
// at it.
std::string RandomGames(int games) {
  EnsureTables();
  std::mt19937 rng(20240601);
  std::string pgn;
  for (int g = 0; g < games; g++) {
    Position pos = FromFen(kStart);
    pgn += "[Event \"random\"]\n\n";
    for (int ply = 0; ply < 30; ply++) {
      Move moves[LEGAL_LIST_SIZE];
      int n = static_cast<int>(GenLegalMoves(moves, &pos, 1, 1) - moves);
      if (!n) break;
      Move m = moves[rng() % n];
      char text[16];
      BufferMoveText(text, m.move, &pos);
      ApplyMove(&pos, &m);
      pgn += std::string(text) + " ";
    }
    pgn += "*\n\n";
  }
  return pgn;
}

std::vector<std::string> TempFilesIn(const std::string& dir) {
  std::vector<std::string> temps;
  for (const std::string& name : FilesIn(dir))
    if (name.rfind("book.dat.new-", 0) == 0) temps.push_back(name);
  return temps;
}

// How a build started by BuildKilledWhileWriting ended.
struct KilledBuild {
  std::string temp;  // the temporary book it made, "" when none was seen
  bool killed;       // killed on seeing it, else it ended by itself
  int status;        // its wait status; -1 when dir could not be watched
};

// Starts pgntobook=games.pgn in dir and kills it (SIGKILL) as soon as its
// temporary book appears, or lets it end when it never does. The kill may
// land after the build has renamed that file over book.dat: on a busy
// machine the build can finish its writing before this process runs again.
KilledBuild BuildKilledWhileWriting(const std::string& dir) {
  KilledBuild build = {"", false, -1};
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) return build;
  build.status = 0;
  // The program the tests drive (a Windows build under wine, say), whose
  // process ends with the kill.
  std::vector<std::string> words = ProgramCommand(VANTREL_BIN);
  words.push_back("pgntobook=games.pgn");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  constexpr int POLL_MS = 100;
  alignas(inotify_event) char events[4096];
  while (waitpid(pid, &build.status, WNOHANG) == 0) {
    pollfd p = {watch, POLLIN, 0};
    if (poll(&p, 1, POLL_MS) <= 0) continue;
    ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const inotify_event* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len && std::string(e->name).rfind("book.dat.new-", 0) == 0) build.temp = e->name;
      at += sizeof(inotify_event) + e->len;
    }
    if (!build.temp.empty()) {
      kill(pid, SIGKILL);
      waitpid(pid, &build.status, 0);
      build.killed = true;
      break;
    }
  }
  close(watch);
  return build;
}

}  // namespace

// A build killed outright while it writes leaves its temporary book and the
// old book behind; the next build removes the leftover before it writes its
// own, so there is never more than one, and a build that completes leaves
// none. Its book is the one a fresh directory gets. A kill that lands only
// after the rename finds a completed build: no temporary book, the new book
// in place; the old one is put back so that later kills are checked against
// a book no build writes.
TEST(BookJob, LeftoversOfKilledBuildsAreRemovedByTheNextBuild) {
  std::string dir = ScratchDir();
  WriteText(dir + "/games.pgn", TwoMoveBook());
  ASSERT_EQ(RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir).status, 0);
  const std::string old_book = ReadFile(dir + "/book.dat");
  const std::string games = RandomGames(4000);
  WriteText(dir + "/games.pgn", games);
  std::string fresh;
  EXPECT_EQ(BuildIn(VANTREL_BIN, games, "", &fresh).status, 0);
  EXPECT_GT(fresh.size(), 4u + 50000 * 32);
  constexpr int KILLS = 3, ATTEMPTS = 20;
  int kills = 0;
  for (int attempt = 0; attempt < ATTEMPTS && kills < KILLS; attempt++) {
    const KilledBuild build = BuildKilledWhileWriting(dir);
    ASSERT_GE(build.status, 0) << "no watch could be put on " << dir;
    if (build.killed && std::filesystem::exists(dir + "/" + build.temp)) {
      kills++;
      EXPECT_EQ(TempFilesIn(dir), std::vector<std::string>{build.temp}) << "after kill " << kills;
      EXPECT_TRUE(ReadFile(dir + "/book.dat") == old_book) << "after kill " << kills;
      continue;
    }
    if (!build.killed) {
      EXPECT_TRUE(WIFEXITED(build.status) && WEXITSTATUS(build.status) == 0) << "attempt " << attempt;
    }
    EXPECT_EQ(TempFilesIn(dir), std::vector<std::string>{}) << "completed attempt " << attempt;
    EXPECT_TRUE(ReadFile(dir + "/book.dat") == fresh) << "completed attempt " << attempt;
    WriteText(dir + "/book.dat", old_book);
  }
  ASSERT_GT(kills, 0) << "no build was caught writing in " << ATTEMPTS << " attempts";
  RunResult r = RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(TempFilesIn(dir), std::vector<std::string>{});
  EXPECT_TRUE(ReadFile(dir + "/book.dat") == fresh) << "the book after the kills differs from a fresh build's";
}

// Probing only reads: a book the program may not write is still played from.
TEST(BookJob, ReadOnlyBookIsUsed) {
  std::string dir = ScratchDir();
  WriteText(dir + "/games.pgn", TwoMoveBook());
  ASSERT_EQ(RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir).status, 0);
  std::filesystem::permissions(dir + "/book.dat", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
  RunResult r = RunProgramUnprivileged(VANTREL_BIN, "", "book\nquit\n", dir);
  if (r.status == -1) GTEST_SKIP() << "no unprivileged user to run as: a read-only book cannot be made";
  EXPECT_EQ(r.out, kBanner + kHashLine + "selected book move: Nf3\n" + kBye);
}

TEST(BookJob, FailedJobsExitWithStatusOne) {
  std::string dir = ScratchDir();
  WriteText(dir + "/games.pgn", TwoMoveBook());
  mkdir((dir + "/book.dat").c_str(), 0755);
  RunResult r = RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(HasLines(r.out,
                       "writing to file...\ncouldn't create book.dat: Is a directory\n"
                       "execution complete, terminating process...\ncleaning up...\n"))
      << r.out;
  r = RunProgram(VANTREL_BIN, "pgntobook=missing.pgn", "", ScratchDir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kNoBook +
                       "processing pgn file missing.pgn  ...\n\n"
                       "couldn't open PGN file.\n"
                       "execution complete, terminating process...\n"
                       "cleaning up...\n");
}

// Inputs that hold no game, or cannot be read, end the job with status 1 and
// keep a good book as it was.
TEST(BookJob, BadInputKeepsTheBook) {
  std::string dir = ScratchDir();
  WriteText(dir + "/games.pgn", TwoMoveBook());
  ASSERT_EQ(RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir).status, 0);
  const std::string book = ReadFile(dir + "/book.dat");
  WriteText(dir + "/empty.pgn", "");
  const std::string program = ReadFile(VANTREL_BIN);
  WriteText(dir + "/binary.pgn", program);
  const std::string first_nul = std::to_string(program.find('\0') + 1);
  std::filesystem::create_directory(dir + "/folder.pgn");
  struct Case {
    const char* file;
    std::string message;
  } cases[] = {
      {"empty.pgn", "no games found in empty.pgn; book.dat left as it was\n"},
      {"binary.pgn",
       "no games found in binary.pgn; book.dat left as it was\n"
       "NUL byte at byte " +
           first_nul + ": the rest of binary.pgn was not read\n"},
      {"folder.pgn", "couldn't read PGN file folder.pgn: Is a directory; book.dat left as it was\n"},
      // Reading fails at the first byte: no address 0 is mapped.
      {"/proc/self/mem",
       "no games found in /proc/self/mem; book.dat left as it was\n"
       "read error at byte 1 (Input/output error): the rest of /proc/self/mem was not read\n"},
  };
  for (const Case& c : cases) {
    RunResult r = RunProgram(VANTREL_BIN, std::string("pgntobook=") + c.file, "", dir);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, kBanner + "processing pgn file " + c.file + "  ...\n\n" + c.message +
                         "execution complete, terminating process...\ncleaning up...\n");
    EXPECT_TRUE(ReadFile(dir + "/book.dat") == book) << c.file;
  }
}

// A comment that never closes: the book of the games before it is written,
// and the job's last line names the file as given and the line of the brace;
// the log has that line too.
TEST(BookJob, UnclosedCommentIsReportedLast) {
  std::string dir = ScratchDir();
  std::filesystem::create_directory(dir + "/sub");
  WriteText(dir + "/sub/games.pgn",
            "[Event \"a\"]\n\n1. e4 *\n\n[Event \"b\"]\n\n1. d4 {never closed\n\n[Event \"c\"]\n\n1. c4 *\n");
  RunResult r = RunProgram(VANTREL_BIN, "pgntobook=sub/games.pgn", "", dir);
  const std::string unclosed = "unclosed comment at line 7: the rest of sub/games.pgn was not read\n";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + kNoBook +
                       "processing pgn file sub/games.pgn  ...\n\n"
                       "\n\nsorting list...done\n"
                       "tagging duplicate entries...done, tagged 0 of 2 records.\n"
                       "writing to file...done.\n"
                       "freeing memory used for book entry list...done.\n"
                       "\n\nprocessed 2 games, 2 positions\n" +
                       unclosed +
                       "execution complete, terminating process...\n"
                       "cleaning up...\n");
  EXPECT_EQ(ReadFile(dir + "/book.dat").size(), 4u + 2 * 32);
  EXPECT_TRUE(HasLines(ReadFile(dir + "/logfile.00"), unclosed));
}

// A NUL byte ends the reading where it stands, as the end of the file would:
// the book of the games before it is written, byte for byte the book of the
// file cut there, and the last line says at which byte (from 1) reading
// stopped. The NUL may fall in any block of the file.
TEST(BookJob, NulByteKeepsTheGamesBeforeIt) {
  const std::string first = "[Event \"a\"]\n\n1. e4 e5 *\n\n[Event \"b\"]\n\n1. d4 d5";
  const std::string later =
      "[Event \"a\"]\n\n1. e4 e5 {" + std::string(100000, 'x') + "} 2. Nf3 *\n\n[Event \"b\"]\n\n1. d4 d5";
  for (const std::string& before : {first, later}) {
    std::string kept_book, book;
    RunResult kept = BuildIn(VANTREL_BIN, before, "", &kept_book);
    ASSERT_EQ(kept.status, 0);
    RunResult r =
        BuildIn(VANTREL_BIN, before + std::string("\0 2. c4 *\n\n[Event \"c\"]\n\n1. Nf3 *\n", 31), "", &book);
    EXPECT_EQ(r.status, 0);
    const std::string end = "execution complete, terminating process...\ncleaning up...\n";
    ASSERT_TRUE(EndsWith(kept.out, end)) << kept.out;
    EXPECT_EQ(r.out, kept.out.substr(0, kept.out.size() - end.size()) + "NUL byte at byte " +
                         std::to_string(before.size() + 1) + ": the rest of games.pgn was not read\n" + end);
    EXPECT_TRUE(book == kept_book) << "the book differs from that of the games before the NUL";
  }
}

// Every style of line end gives the book of LF line ends, byte for byte:
// CRLF, CR alone (as old Mac files have them) and the CRCRLF of a file
// converted twice. Tag lines, rest-of-line comments, comments over lines and
// the blank lines between games all end where the line does.
TEST(BookJob, EveryLineEndStyleGivesTheSameBook) {
  const std::string lf =
      "[Event \"a\"]\n[Site \"?\"]\n\n1. e4 ; d4 would be met by\ne5 2. Nf3 {a comment\nover lines} Nc6 *\n\n"
      "[Event \"b\"]\n\n1. d4 d5\n2. c4 *\n\n1. c4 e5\n\n[Event \"d\"]\n1. Nf3 d5\n";
  std::string lf_book;
  RunResult expected = BuildIn(VANTREL_BIN, lf, "", &lf_book);
  ASSERT_EQ(expected.status, 0);
  ASSERT_TRUE(HasLines(expected.out, "processed 4 games, 11 positions\n")) << expected.out;
  for (const char* line_end : {"\r\n", "\r", "\r\r\n"}) {
    std::string text;
    for (char c : lf) text += c == '\n' ? std::string(line_end) : std::string(1, c);
    std::string book;
    RunResult r = BuildIn(VANTREL_BIN, text, "", &book);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(line_end);
    EXPECT_EQ(r.out, expected.out) << testing::PrintToString(line_end);
    EXPECT_TRUE(book == lf_book) << testing::PrintToString(line_end);
  }
}

// Paths longer than any fixed buffer reach both batch jobs whole: a cut path
// would name a file that does not exist.
TEST(BatchJobs, LongPathsAreUsedWhole) {
  struct Case {
    const char* option;
    std::string content, expected;
  } cases[] = {
      {"pgntobook=", TwoMoveBook(), "\n\nprocessed 40 games, 40 positions\n"},
      {"ts=", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#;\n", "right! (1/1)\n"},
  };
  for (const Case& c : cases) {
    std::string dir = ScratchDir();
    std::string sub = std::string(200, 'd');
    std::filesystem::create_directory(dir + "/" + sub);
    std::string path = sub + "/" + std::string(300 - sub.size() - 6, 'f') + ".file";
    ASSERT_EQ(path.size(), 300u);
    WriteText(dir + "/" + path, c.content);
    RunResult r = RunProgram(VANTREL_BIN, std::string("hash=1 ") + c.option + path, "", dir);
    EXPECT_EQ(r.status, 0) << c.option;
    EXPECT_NE(r.out.find(" " + path + "  ...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}
