// Running copies of this program as worker processes, each with its own arguments.
#include "spawn.h"

#ifdef _WIN32

// Workers are not started here yet: the caller does their work itself, one
// share after another.
bool RunWorkers(const std::vector<std::vector<std::string>>&, std::vector<int>*) { return false; }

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
