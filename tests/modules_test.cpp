// The modules of src/ (a source and its header are one) and their includes: dependencies point one way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using Graph = std::map<std::string, std::set<std::string>>;

// Module -> the modules its source and header include.
Graph IncludeGraph(const std::filesystem::path& dir) {
  Graph graph;
  const std::regex include(R"(^\s*#\s*include\s+"([A-Za-z0-9_]+)\.h")");
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string module = entry.path().stem().string();
    graph[module];
    std::ifstream in(entry.path());
    std::smatch m;
    for (std::string line; std::getline(in, line);)
      if (std::regex_search(line, m, include) && m[1] != module) graph[module].insert(m[1]);
  }
  return graph;
}

// A cycle as "a -> b -> a", or empty when the graph has none.
std::string FindCycle(const Graph& graph) {
  enum Mark { NEW, OPEN, DONE };
  std::map<std::string, Mark> mark;
  std::vector<std::string> path;
  std::string cycle;
  auto visit = [&](auto&& self, const std::string& v) -> bool {
    mark[v] = OPEN;
    path.push_back(v);
    auto it = graph.find(v);
    if (it != graph.end())
      for (const std::string& w : it->second) {
        if (mark[w] == OPEN) {
          auto from = std::find(path.begin(), path.end(), w);
          for (auto p = from; p != path.end(); ++p) cycle += *p + " -> ";
          cycle += w;
          return true;
        }
        if (mark[w] == NEW && self(self, w)) return true;
      }
    path.pop_back();
    mark[v] = DONE;
    return false;
  };
  for (const auto& [v, edges] : graph)
    if (mark[v] == NEW && visit(visit, v)) return cycle;
  return "";
}

}  // namespace

TEST(Modules, FindCycleSeesCyclesAndOnlyThem) {
  EXPECT_EQ(FindCycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {}}, {"d", {"a", "c"}}}), "");
  EXPECT_EQ(FindCycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}}), "a -> b -> c -> a");
  EXPECT_EQ(FindCycle({{"a", {"b"}}, {"b", {"b2"}}, {"b2", {"b"}}}), "b -> b2 -> b");
}

// A cycle makes every module in it depend on all the others: none can be
// read, tested or replaced alone.
TEST(Modules, IncludesFormNoCycle) {
  const Graph graph = IncludeGraph(VANTREL_SOURCE_DIR "/src");
  ASSERT_GT(graph.size(), 1u) << "no sources found under " VANTREL_SOURCE_DIR "/src";
  EXPECT_EQ(FindCycle(graph), "");
}

// Printing is the floor every layer may use: it depends on the shared
// records and the system's calls alone.
TEST(Modules, OutputDependsOnNothingButTheGlobals) {
  const Graph graph = IncludeGraph(VANTREL_SOURCE_DIR "/src");
  EXPECT_EQ(graph.at("output"), (std::set<std::string>{"globals", "platform"}));
  EXPECT_EQ(graph.at("globals"), std::set<std::string>{});
  EXPECT_EQ(graph.at("platform"), std::set<std::string>{});
}

namespace {

// The text of a source without its comments and string literals.
std::string CodeOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const std::regex comments_and_strings(R"(//[^\n]*|/\*[\s\S]*?\*/|"(\\.|[^"\\\n])*"|'(\\.|[^'\\\n])*')");
  return std::regex_replace(text, comments_and_strings, " ");
}

}  // namespace

// Which protocol speaks is the front ends' business: the search, the board
// and the engine service below them report through the reporter and print
// through the output's route, and never ask.
TEST(Modules, OnlyTheFrontEndsReadWhichProtocolSpeaks) {
  const std::set<std::string> front_ends = {"console", "xboard", "uci", "options", "main", "globals"};
  const std::regex protocol_flag(R"(\b(xboard|uci_mode|ics)\b)");
  std::vector<std::string> readers;
  for (const auto& entry : std::filesystem::directory_iterator(VANTREL_SOURCE_DIR "/src")) {
    const std::string ext = entry.path().extension().string(), module = entry.path().stem().string();
    if ((ext == ".cpp" || ext == ".h") && !front_ends.count(module) &&
        std::regex_search(CodeOf(entry.path()), protocol_flag))
      readers.push_back(entry.path().filename().string());
  }
  std::sort(readers.begin(), readers.end());
  EXPECT_EQ(readers, std::vector<std::string>{});
}
