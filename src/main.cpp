// Entry point: banner, start-up, options, transposition tables, then the command loop.
#include <cstring>
#include <string>

#include "console.h"
#include "globals.h"
#include "hash.h"
#include "init.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "report.h"
#include "uci.h"
#include "utils.h"
#include "xboard.h"

int main(int argc, char** argv) {
  SetUpStandardStreams();
  PrintStdout("Vantrel " VANTREL_VERSION ", a chess engine for the XBoard/WinBoard interface\n");
  Initialize();
  // The batch jobs' searches print their lines as the console does.
  SetReporter(&console_reporter);
  if (ParseCommandLineOptions(argc, argv)) {
    Cleanup();
    ExitProgram(0);
  }
  SizeHashTables();
  char word[WORD_SIZE];
  bool more = ReadWord(word);
  // A session that opens with uci speaks UCI to its end, and makes its
  // tables once it needs them, at the size it asked for by then.
  if (more && !std::strcmp(word, "uci")) UciLoop();
  if (!MakeHashTables()) ExitProgram(1);
  for (; more; more = ReadWord(word)) {
    if (ParseXBoardCommand(word)) continue;
    if (!Relaxed(xboard) && ParseCommand(word)) continue;
    std::string reply = std::string("Error (unknown command): ") + word + "\n";
    Print(PRINT_ALL, reply.c_str());
  }
  // End of input ends the run as quit does.
  ParseXBoardCommand("quit");
  return 0;
}
