// Process helpers for the end-to-end tests: scratch directories and captured runs.
#include "run.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Scratch directories live until the test process ends.
struct ScratchDirs {
  std::vector<std::string> dirs;
  // Runs at static destruction, after the last test, so a directory can be shared by several runs
  // of one test.
  ~ScratchDirs() {
    for (const std::string& d : dirs) std::filesystem::remove_all(d);
  }
};
ScratchDirs scratch_dirs;

}  // namespace

std::string ScratchDir() {
  // mkdtemp overwrites the six X in place, so the template has to be a writable string. The
  // pointer it returns leads into tmpl, and the path is copied before tmpl goes.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-e2e-XXXXXX").string();
  char* dir = mkdtemp(tmpl.data());
  if (!dir) return "";
  scratch_dirs.dirs.push_back(dir);
  return dir;
}

std::string DirWithBook() {
  std::string pgn;
  // i from 0 to 9 gives the 10 games with d4, i from 10 to 39 the 30 with e4.
  for (int i = 0; i < 40; i++) pgn += std::string("[Event \"e2e\"]\n\n1. ") + (i < 10 ? "d4" : "e4") + " *\n\n";
  std::string dir = ScratchDir();
  std::ofstream(dir + "/games.pgn", std::ios::binary) << pgn;
  RunProgram(VANTREL_BIN, "pgntobook=games.pgn", "", dir);
  return dir;
}

namespace {

// The program that stands for program, from the environment variable named.
std::string Substitute(const std::string& program, const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  // A path other than built passes through unchanged, as does any path when the variable is unset
  // or empty.
  return program == built && other && *other ? other : program;
}

std::string StartedProgram(const std::string& program) {
  return Substitute(Substitute(program, "VANTREL_TEST_PROGRAM", VANTREL_BIN), "VANTREL_TEST_PAR_PROGRAM",
                    VANTREL_PAR_BIN);
}

std::string Command(const std::string& program, const std::string& args, const std::string& dir,
                    const std::string& before) {
  // args stays unquoted so that the shell splits it: "hash=16 ts=suite.epd" becomes two arguments.
  // The redirections name files relative to dir, which works because cd comes first.
  std::string cmd = "cd '" + dir + "' && ";
  if (!before.empty()) cmd += before + "; ";
  for (const std::string& word : ProgramCommand(program)) cmd += "'" + word + "' ";
  return cmd + args + " < stdin.txt 2>stderr.txt";
}

// Reads what the program wrote into r, the raw bytes and the lines.
void TakeOutput(const std::string& program, const std::string& raw, RunResult* r) {
  r->raw = raw;
  r->out = WritesCrlf(program) ? LfLines(raw) : raw;
}

void ReadAll(FILE* f, std::string* out) {
  char buf[4096];
  // Appending by count keeps zero bytes in the output, which appending buf as a C string would cut
  // at.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
}

// A sanitizer's report on the run's standard error fails the test; the file
// goes, its text is returned.
std::string CheckStderr(const std::string& dir, const std::string& program) {
  const std::string err_path = dir + "/stderr.txt";
  std::string err = ReadFile(err_path);
  ExpectNoSanitizerReport(err, program);
  std::remove(err_path.c_str());
  return err;
}

// An exit with 3 gives 3; an end by a signal gives -1, the value a run that never started also
// has.
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Runs cmd through the shell as the user pw; its standard output is captured.
RunResult RunAs(const passwd* pw, const std::string& cmd) {
  RunResult r{"", -1, "", ""};
  int fds[2];
  if (pipe(fds)) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    // The order matters: once setuid has given up root, the groups can no longer be changed. A
    // failed step ends the child, so cmd never runs as root.
    if (setgroups(0, nullptr) || setgid(pw->pw_gid) || setuid(pw->pw_uid)) _exit(127);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    // _exit skips static destructors; a plain exit would run ~ScratchDirs in the child and delete
    // the directories the parent still uses.
    _exit(127);
  }
  // While the parent holds a write end open, ReadAll would never see the end of the output.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return r;
  }
  FILE* f = fdopen(fds[0], "r");
  std::string raw;
  // Reading comes before waitpid: a child that fills the pipe blocks until someone reads, and
  // would never end.
  ReadAll(f, &raw);
  fclose(f);
  r.out = raw;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = ExitStatus(status);
  return r;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::string& args, const std::string& input,
                     const std::string& dir, const std::string& before) {
  std::string in_path = dir + "/stdin.txt";
  // The temporary stream is closed at the semicolon, so the input is complete on disk before the
  // shell opens it.
  std::ofstream(in_path, std::ios::binary) << input;
  RunResult r{"", -1, "", ""};
  FILE* p = popen(Command(program, args, dir, before).c_str(), "r");
  if (!p) return r;
  std::string raw;
  ReadAll(p, &raw);
  TakeOutput(program, raw, &r);
  // pclose waits for the shell, so stderr.txt is read only after this.
  r.status = ExitStatus(pclose(p));
  std::remove(in_path.c_str());
  r.err = CheckStderr(dir, program);
  return r;
}

RunResult RunProgramUnprivileged(const std::string& program, const std::string& args, const std::string& input,
                                 const std::string& dir) {
  if (geteuid() != 0) return RunProgram(program, args, input, dir);
  const passwd* pw = getpwnam("nobody");
  if (!pw) return RunResult{"", -1, "", ""};
  // The shell already runs as nobody when it creates stderr.txt, so that user needs write access
  // to dir.
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  std::string in_path = dir + "/stdin.txt";
  std::ofstream(in_path, std::ios::binary) << input;
  RunResult r = RunAs(pw, Command(program, args, dir, ""));
  TakeOutput(program, r.out, &r);
  std::remove(in_path.c_str());
  r.err = CheckStderr(dir, program);
  return r;
}

uid_t UnusedUid() {
  std::set<uid_t> used;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Uid:", 0) == 0) used.insert(static_cast<uid_t>(std::stoul(line.substr(4))));
  }
  // Above the ids systems give their users, and within those this user
  // namespace maps (a container may map only 65536); spread by this test
  // process's number, so that tests run at once do not share one.
  uint64_t mapped = 65536;
  // The line holds three numbers, and the last read, the length of the range, is what stays in
  // mapped.
  std::ifstream("/proc/self/uid_map") >> mapped >> mapped >> mapped;
  constexpr uint64_t kFirst = 40000, kPerProcess = 4, kTopKept = 2;  // nobody's and -1's ids
  // With 65536 ids mapped, span is 25534 and the ids run from 40000 to 65533. The max keeps span
  // at 2 or more, so the subtraction can't wrap and the modulo never divides by zero.
  const uint64_t span = std::max<uint64_t>(mapped, kFirst + 2 * kTopKept) - kFirst - kTopKept;
  // Process 1000 starts at id 44000, process 1001 at 44004; the loop then steps by one past ids in
  // use, wrapping at span.
  uint64_t n = static_cast<uint64_t>(getpid()) * kPerProcess % span;
  while (used.count(static_cast<uid_t>(kFirst + n)) || getpwuid(static_cast<uid_t>(kFirst + n))) n = (n + 1) % span;
  return static_cast<uid_t>(kFirst + n);
}

std::vector<std::string> ProgramCommand(const std::string& program) {
  std::vector<std::string> words;
  std::istringstream launcher(std::getenv("VANTREL_TEST_LAUNCHER") ? std::getenv("VANTREL_TEST_LAUNCHER") : "");
  for (std::string word; launcher >> word;) words.push_back(word);
  words.push_back(StartedProgram(program));
  return words;
}

bool WritesCrlf(const std::string& program) {
  const std::string started = StartedProgram(program);
  return started.size() > 4 && started.compare(started.size() - 4, 4, ".exe") == 0;
}

std::string LfLines(const std::string& text) {
  std::string lines;
  // Only a CR right before an LF goes: "a\r\r\n" becomes "a\r\n", and a CR at the very end stays.
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines += text[i];
  return lines;
}

void ExpectNoSanitizerReport(const std::string& err, const std::string& program) {
  if (err.find("Sanitizer") != std::string::npos) ADD_FAILURE() << program << " reported on standard error:\n" << err;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
