// The ratings tool: every player's Elo fitted to the games of PGN files, one player fixed as the anchor.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ratings.h"

namespace {

// Shown when no file is named, for an unknown option, and for a closing --anchor that has no value
// after it.
constexpr const char* USAGE =
    "usage: ratings [--anchor \"NAME=ELO\"] FILE.pgn...\n"
    "  fits every player's Elo to the results of the games (tags White, Black, Result)\n"
    "  --anchor \"NAME=ELO\"  hold player NAME at ELO (default: the first player met, at 0)\n";

// anchor_given tells a chosen anchor from the default one, whose name is known only after the
// games are read; main fills it in then.
struct Options {
  std::string anchor_name;
  double anchor_elo = 0;
  bool anchor_given = false;
  std::vector<std::string> files;
};

// The options of the command line; false, with a line printed, when they cannot be read.
bool ReadOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; i++) {
    // Without a following argument this test fails, and the word falls through to the
    // unknown-option branch.
    if (std::strcmp(argv[i], "--anchor") == 0 && i + 1 < argc) {
      std::string spec = argv[++i];
      // The last equals sign splits the text, so a name may contain one itself: "A=B=2500" holds
      // player "A=B" at 2500. A sign in first place would leave the name empty and is refused.
      size_t equals = spec.rfind('=');
      char* end = nullptr;
      if (equals == std::string::npos || equals == 0) return std::printf("*** --anchor takes NAME=ELO\n"), false;
      options->anchor_elo = std::strtod(spec.c_str() + equals + 1, &end);
      // Refuses a missing number as well as text after it, such as "X=" or "X=12a".
      if (end == spec.c_str() + equals + 1 || *end) return std::printf("*** --anchor takes NAME=ELO\n"), false;
      options->anchor_name = spec.substr(0, equals);
      options->anchor_given = true;
    } else if (argv[i][0] == '-' && argv[i][1]) {
      return std::printf("%s", USAGE), false;
    } else {
      // A lone "-" also lands here and is taken as an ordinary file name.
      options->files.push_back(argv[i]);
    }
  }
  if (options->files.empty()) return std::printf("%s", USAGE), false;
  return true;
}

// The rating's two columns: the Elo and its interval.
void RatingColumns(const Rating& r, char* elo, char* interval, size_t size) {
  // Both buffers have the same size. One-sided kinds carry their bound in elo and leave low and
  // high unused, so a bound of 2100 from above prints as ">2100" and "2100 to open".
  switch (r.kind) {
    case RATING_ANCHOR: std::snprintf(elo, size, "%.0f", r.elo), std::snprintf(interval, size, "anchor"); break;
    case RATING_FITTED:
      std::snprintf(elo, size, "%.0f", r.elo), std::snprintf(interval, size, "%.0f to %.0f", r.low, r.high);
      break;
    case RATING_ABOVE:
      std::snprintf(elo, size, ">%.0f", r.elo), std::snprintf(interval, size, "%.0f to open", r.elo);
      break;
    case RATING_BELOW:
      std::snprintf(elo, size, "<%.0f", r.elo), std::snprintf(interval, size, "open to %.0f", r.elo);
      break;
    case RATING_NONE: std::snprintf(elo, size, "-"), std::snprintf(interval, size, "not tied to the anchor"); break;
  }
}

// Where a rating stands in the table: fitted and bounded ones by their Elo, the unrated last.
double SortKey(const Rating& r) { return r.kind == RATING_NONE ? -1e30 : r.elo; }

// Sorts player indices rather than the ratings, since pool.names, the pool's tables and ratings
// all share one numbering.
void PrintTable(const Pool& pool, const std::vector<Rating>& ratings, const std::vector<GameResult>& games) {
  std::vector<int> order(pool.names.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
  // Being stable, the sort leaves players with equal keys, among them all the unrated, in the
  // order they were first met.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return SortKey(ratings[a]) > SortKey(ratings[b]); });
  int width = static_cast<int>(std::strlen("player"));
  for (const std::string& name : pool.names) width = std::max(width, static_cast<int>(name.size()));
  std::printf("%-*s  %6s  %-22s  %6s  %6s  %6s\n", width, "player", "Elo", "95% interval", "games", "score", "draws");
  for (int i : order) {
    // Draws are counted from the games because the pool keeps only sums: one point from two games
    // may be two draws or a win and a loss. Comparing with 0.5 is exact, as WhitePoints returns
    // that very value.
    int draws = 0;
    for (const GameResult& g : games)
      draws += g.white_points == 0.5 && (g.white == pool.names[i] || g.black == pool.names[i]);
    // Never zero here, so the divisions below hold: a player enters the pool only through a game.
    // With 7 points and 4 draws in 10 games the row shows 70.0% and 40.0%.
    double n = PlayerGames(pool, i);
    char elo[64], interval[64];
    RatingColumns(ratings[i], elo, interval, sizeof elo);
    std::printf("%-*s  %6s  %-22s  %6.0f  %5.1f%%  %5.1f%%\n", width, pool.names[i].c_str(), elo, interval, n,
                100 * PlayerPoints(pool, i) / n, 100 * draws / n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Exit status 2 marks a bad command line; failures after this point return 1.
  if (!ReadOptions(argc, argv, &options)) return 2;
  // One reading gathers all files, so a player with the same spelling in several files is rated
  // once over all those games.
  ResultsRead read{{}, 0};
  for (const std::string& file : options.files) {
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return std::printf("*** cannot read %s\n", file.c_str()), 1;
    ReadResults(f, &read);
    std::fclose(f);
  }
  // This check also guarantees that the pool has a first name for the default anchor.
  if (read.games.empty()) return std::printf("*** no finished games in the files\n"), 1;
  Pool pool = PoolOf(read.games);
  if (!options.anchor_given) options.anchor_name = pool.names[0];
  // Names must match exactly, including case and spaces.
  auto at = std::find(pool.names.begin(), pool.names.end(), options.anchor_name);
  if (at == pool.names.end()) return std::printf("*** the anchor %s played no game\n", options.anchor_name.c_str()), 1;
  // The anchor is passed as its position in pool.names, and the ratings come back in that same
  // order.
  std::vector<Rating> ratings = FitRatings(pool, static_cast<int>(at - pool.names.begin()), options.anchor_elo);
  std::printf("%zu games of %zu players from %zu files", read.games.size(), pool.names.size(), options.files.size());
  if (read.left_out) std::printf(" (%d game records left out: no result, or a name missing)", read.left_out);
  std::printf("\nanchor: %s at %g\n", options.anchor_name.c_str(), options.anchor_elo);
  std::printf(
      "model: logistic, a draw half a point; the Elo is the maximum-likelihood fit, its interval +-1.96 standard "
      "errors from the likelihood's curvature, relative to the anchor; a player with no loss or no win against the "
      "rated players gets a one-sided bound, the rating at which that score has a 2.5%% chance\n\n");
  // Gets the games besides the pool, for the draw counts.
  PrintTable(pool, ratings, read.games);
  return 0;
}
