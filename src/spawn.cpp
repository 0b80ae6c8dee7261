// Running copies of this program as worker processes, each with its own arguments.
#include "spawn.h"

#ifdef _WIN32

#include <windows.h>

namespace {

// One argument quoted as the C runtime's command-line reader splits it back:
// backslashes are literal except before a quote, where they are doubled, and
// a quote is escaped, so no file name can split into more arguments.
void AppendQuoted(const std::string& argument, std::string* line) {
  line->push_back('"');
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    line->append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(2 * backslashes, '\\');
  line->push_back('"');
}

// Starts one worker with its output on the null device; no shell reads the
// line. Returns the process's handle, or nullptr.
HANDLE StartWorker(const std::string& program, const std::vector<std::string>& arguments, HANDLE nowhere) {
  std::string line;
  for (const std::string& a : arguments) {
    if (!line.empty()) line.push_back(' ');
    AppendQuoted(a, &line);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = nowhere;
  startup.hStdError = nowhere;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

int WaitForWorker(HANDLE process) {
  DWORD code = 0;
  const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return ended ? static_cast<int>(code) : -1;
}

}  // namespace

bool RunWorkers(const std::vector<std::vector<std::string>>& arguments, std::vector<int>* statuses) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return false;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nowhere =
      CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  if (nowhere == INVALID_HANDLE_VALUE) return false;
  std::vector<HANDLE> processes;
  for (const auto& a : arguments) processes.push_back(StartWorker(path, a, nowhere));
  statuses->clear();
  for (HANDLE p : processes) statuses->push_back(p ? WaitForWorker(p) : -1);
  CloseHandle(nowhere);
  return true;
}

#else

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

extern char** environ;

namespace {

constexpr const char* OWN_PROGRAM = "/proc/self/exe";
constexpr const char* NOWHERE = "/dev/null";

// This program's file, read once before any worker starts.
std::string OwnProgramPath() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = readlink(OWN_PROGRAM, path.data(), path.size());
  return n > 0 ? path.substr(0, n) : std::string(OWN_PROGRAM);
}

// Starts one worker without a shell: the arguments reach it as they are.
pid_t StartWorker(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, NOWHERE, O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, NOWHERE, O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitForWorker(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool RunWorkers(const std::vector<std::vector<std::string>>& arguments, std::vector<int>* statuses) {
  const std::string program = OwnProgramPath();
  std::vector<pid_t> pids;
  for (const auto& a : arguments) pids.push_back(StartWorker(program, a));
  statuses->clear();
  for (pid_t pid : pids) statuses->push_back(pid < 0 ? -1 : WaitForWorker(pid));
  return true;
}

#endif
