// Test-suite run timed from outside: the built engine runs a suite at a fixed time per move, and each
// search is timed from its "hard time limit:" line to its verdict as they arrive through a pipe.
//
//   suite_timing [SUITE.epd] [time=N]
//
// Default suite: suites/wac.epd of the data directory; default time: the engine's own (1 s).
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kSeparator(70, '=');

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string WithoutTrailingBlanks(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// The suite's lines, each with its number in the file (counted from 1), blank ones left out as the
// engine leaves them out.
struct SuiteLine {
  int number;
  std::string text;
};

std::vector<SuiteLine> ReadSuite(const std::string& path) {
  std::vector<SuiteLine> lines;
  std::ifstream f(path);
  std::string text;
  for (int number = 1; std::getline(f, text); number++)
    if (!(text = WithoutTrailingBlanks(text)).empty()) lines.push_back({number, text});
  return lines;
}

std::string IdOf(const std::string& line) {
  static const std::regex id("id \"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(line, m, id) ? m[1].str() : "";
}

std::string Where(int number, const std::string& id) {
  return "line " + std::to_string(number) + (id.empty() ? "" : " (" + id + ")");
}

}  // namespace

int main(int argc, char** argv) {
  std::string suite = std::string(VANTREL_DATA_DIR) + "/suites/wac.epd";
  std::string time_option;
  bool default_suite = true;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (StartsWith(arg, "time="))
      time_option = arg;
    else
      suite = arg, default_suite = false;
  }
  if (!std::filesystem::exists(suite)) {
    std::printf("suite timing %s: %s not found\n", default_suite ? "skipped" : "failed", suite.c_str());
    return default_suite ? 0 : 1;
  }
  suite = std::filesystem::absolute(suite).string();
  const std::vector<SuiteLine> lines = ReadSuite(suite);

  // The engine writes its log in its working directory: give it a scratch one.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-suite-timing-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::printf("suite timing: no scratch directory\n");
    return 1;
  }
  const std::string dir = tmpl;
  std::string cmd = "cd " + Quoted(dir) + " && exec " + Quoted(VANTREL_BIN) + " " + time_option + " " +
                    Quoted("ts=" + suite) + " </dev/null 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) {
    std::printf("suite timing: cannot start %s\n", VANTREL_BIN);
    return 1;
  }

  size_t next = 0;  // first suite line not yet echoed by the engine
  int number = 0;   // line being searched
  std::string id;
  bool after_separator = false;
  bool timing = false;
  Clock::time_point start;
  int limit_ms = -1, verdicts = 0, right = -1, wrong = -1;
  std::vector<std::string> missed;
  double total_ms = 0, worst_ms = -1, worst_over = 0;
  int worst_number = 0, over_number = 0;
  std::string worst_id, over_id;

  char buf[1 << 16];
  while (std::fgets(buf, sizeof buf, pipe)) {
    const Clock::time_point now = Clock::now();
    const std::string line = WithoutTrailingBlanks(buf);
    if (after_separator) {
      // The line the engine echoes after a separator is the suite line it works on; statistics
      // blocks have separators too, but no suite line reads like their contents.
      for (size_t i = next; i < lines.size(); i++)
        if (lines[i].text == line) {
          number = lines[i].number;
          id = IdOf(line);
          next = i + 1;
          break;
        }
    }
    after_separator = line == kSeparator;

    if (StartsWith(line, "hard time limit: ")) {
      limit_ms = std::atoi(line.c_str() + 17);
      start = now;
      timing = true;
    } else if (timing && (StartsWith(line, "right! ") || StartsWith(line, "wrong. "))) {
      timing = false;
      verdicts++;
      const double ms = std::chrono::duration<double, std::milli>(now - start).count();
      total_ms += ms;
      if (ms > worst_ms) worst_ms = ms, worst_number = number, worst_id = id;
      if (verdicts == 1 || ms - limit_ms > worst_over) worst_over = ms - limit_ms, over_number = number, over_id = id;
      if (line[0] == 'w') missed.push_back(id.empty() ? "line " + std::to_string(number) : id);
    } else if (StartsWith(line, "right: ")) {
      right = std::atoi(line.c_str() + 7);
    } else if (StartsWith(line, "wrong: ")) {
      wrong = std::atoi(line.c_str() + 7);
    }
  }
  const int status = pclose(pipe);
  std::filesystem::remove_all(dir);

  std::printf("suite %s, %s\n", std::filesystem::path(suite).filename().c_str(),
              time_option.empty() ? "default time" : time_option.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || right < 0 || wrong < 0 || right + wrong != verdicts) {
    std::printf("suite timing: the engine did not finish the suite (status %d, %d verdicts read)\n", status, verdicts);
    return 1;
  }
  std::printf("solved:          %d/%d\n", right, right + wrong);
  if (verdicts == 0) return 0;
  std::printf("limit:           %d ms\n", limit_ms);
  std::printf("search time:     mean %.1f ms, worst %.1f ms at %s\n", total_ms / verdicts, worst_ms,
              Where(worst_number, worst_id).c_str());
  std::printf("worst overshoot: %+.1f ms at %s\n", worst_over, Where(over_number, over_id).c_str());
  std::printf("missed (%zu):", missed.size());
  for (const std::string& m : missed) std::printf(" %s", m.c_str());
  std::printf("\n");
  return 0;
}
