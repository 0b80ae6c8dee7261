// Runs a built program with given standard input in a scratch directory and captures its output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What every session prints first and last with the default options.
inline const std::string kBanner = "Vantrel " VANTREL_VERSION ", a chess engine for the XBoard/WinBoard interface\n";
inline const std::string kNoBook = "opening book book.dat NOT found.\n";
inline const std::string kHashLine = "hash size=134217728, max entries=2796202, actual entries=2097152\n";
inline const std::string kHead = kBanner + kNoBook + kHashLine;
inline const std::string kBye = "bye...\ncleaning up...\n";
// The reply to protover 2 after xboard, as a GUI reads it, and at a
// terminal; the diagram of the initial position.
inline const std::string kFeatures =
    "feature ping=1 setboard=1 draw=1 analyze=1 colors=0 name=1\n"
    "feature usermove=1 sigint=0 sigterm=0 variants=\"normal\" myname=\"Vantrel " VANTREL_VERSION
    "\" memory=1 smp=1\n"
    "feature option=\"Book -check 1\"\n"
    "feature option=\"Resign -check 0\"\n"
    "feature option=\"Resign Threshold -spin 800 100 10000\"\n"
    "feature option=\"Offer Draw -check 0\"\n"
    "feature option=\"MultiPV -spin 1 1 256\" exclude=1\n"
    "feature option=\"UCI_LimitStrength -check 0\"\n"
    "feature option=\"UCI_Elo -spin 2250 1000 2250\"\n"
    "feature ics=1 done=1\n";
inline const std::string kConsoleFeatures =
    "feature ping=1 setboard=1 draw=0 analyze=0 colors=0 name=1\n"
    "feature usermove=1 sigint=0 sigterm=0 variants=\"normal\"\n"
    "feature ics=1 done=1\n";
inline const std::string kStartDiagram =
    "\n"
    "r n b q k b n r \n"
    "p p p p p p p p \n"
    "- - - - - - - -      white to move\n"
    "- - - - - - - -      no ep\n"
    "- - - - - - - -      castling=KQkq\n"
    "- - - - - - - - \n"
    "P P P P P P P P \n"
    "R N B Q K B N R \n"
    "\n";

// The two programs, for the tests that drive both: their threads run the
// same code, but vantrel-par's start-up runs a parallel loop of its own.
inline const char* const kBothPrograms[2] = {VANTREL_BIN, VANTREL_PAR_BIN};

struct RunResult {
  std::string out;  // standard output, its lines ending in LF
  int status;
  std::string err;  // standard error
  std::string raw;  // standard output as written (CRLF from a Windows program)
};

// The tests drive the programs built beside them, or others named in the
// environment: VANTREL_TEST_PROGRAM in place of vantrel and
// VANTREL_TEST_PAR_PROGRAM in place of vantrel-par (the Windows builds, say),
// started through VANTREL_TEST_LAUNCHER when it is set (wine), whose words
// are split at blanks. The words that start program.
std::vector<std::string> ProgramCommand(const std::string& program);
// Whether the program started for program writes its lines as Windows
// programs do (a program named *.exe): its output is read with each CRLF
// taken as LF.
bool WritesCrlf(const std::string& program);
// text with each CRLF made LF.
std::string LfLines(const std::string& text);

// A fresh empty directory under the system's temporary directory.
std::string ScratchDir();
// A fresh directory whose book.dat has 1.e4 (30 games) and 1.d4 (10 games) in the start position.
std::string DirWithBook();
// Runs program (with args) in dir, feeding input on standard input; before,
// when given, is a shell command run first in the same shell (a ulimit). A
// sanitizer's report on its standard error fails the test.
RunResult RunProgram(const std::string& program, const std::string& args, const std::string& input,
                     const std::string& dir, const std::string& before = "");
// The same as an ordinary user: when the tests run as root, the program runs
// as the user nobody (dir is opened to everyone for it), so that file
// permissions apply to it. status is -1 when that user cannot be taken.
RunResult RunProgramUnprivileged(const std::string& program, const std::string& args, const std::string& input,
                                 const std::string& dir);
// A user id that no process has (none of the system's users, nor that of
// another test process): a program run as it counts only its own threads
// against a process limit.
uid_t UnusedUid();
std::string ReadFile(const std::string& path);
// Fails the test when err, a program's standard error, holds a sanitizer's
// report (a sanitized build stops at its first one).
void ExpectNoSanitizerReport(const std::string& err, const std::string& program);
