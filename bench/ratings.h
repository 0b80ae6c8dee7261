// Elo ratings fitted to game results: the PGN tags read, the maximum-likelihood fit, bounds for players with no loss or no win.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// One finished game: the players' names and White's points (1, 0.5 or 0).
struct GameResult {
  std::string white, black;
  double white_points;
};

// What a reading of PGN text gave.
struct ResultsRead {
  std::vector<GameResult> games;
  int left_out;  // game records without both names or without a result of 1-0, 0-1 or 1/2-1/2
};

// The games between every two players: games[i][j] played, points[i][j] won by i of them.
struct Pool {
  std::vector<std::string> names;
  std::vector<std::vector<double>> games, points;
};

// How a player's rating was found.
enum RatingKind {
  RATING_ANCHOR,  // fixed as given
  RATING_FITTED,  // the fit's, with an interval
  RATING_ABOVE,   // no loss or draw against the rated players: a lower bound only
  RATING_BELOW,   // no win or draw against the rated players: an upper bound only
  RATING_NONE,    // no chain of games ties the player to the anchor both ways
};

struct Rating {
  RatingKind kind;
  double elo;        // the fit's, the anchor's, or the bound of an open-ended interval
  double low, high;  // the 95% interval (RATING_FITTED only)
};

// Elo points for a factor of ten in the odds of a win.
constexpr double ELO_DECADE = 400;
// The two-sided 95% point of the normal distribution, in standard errors.
constexpr double Z_95 = 1.959963985;
// The bound of an open-ended interval is the rating at which the player's
// perfect (or empty) score has this chance: the same 2.5% that each end of a
// 95% interval leaves out.
constexpr double OPEN_END_CHANCE = 0.025;
// The fit stops when no rating moves by more than this, in Elo.
constexpr double FIT_TOLERANCE = 1e-7;
constexpr int FIT_ITERATIONS = 200;
// One Newton step moves no rating by more than this, in Elo: a far start cannot overshoot.
constexpr double MAX_STEP = 400;
// A step is halved at most this often while the likelihood would fall.
constexpr int STEP_HALVINGS = 60;
// How far beyond the opponents' ratings a bound is looked for, in Elo.
constexpr double BOUND_RANGE = 4000;
// Bisections of that range: far below a hundredth of an Elo point.
constexpr int BOUND_HALVINGS = 60;

// The expected score of a player rated diff above the opponent.
inline double ExpectedScore(double diff) { return 1 / (1 + std::pow(10.0, -diff / ELO_DECADE)); }

// The value of a PGN tag line ([Name "value"]) into name and value; false for a line that is no tag.
inline bool ReadTag(const char* line, std::string* name, std::string* value) {
  while (*line == ' ' || *line == '\t') line++;
  if (*line++ != '[') return false;
  const char* quote = std::strchr(line, '"');
  if (!quote) return false;
  name->assign(line, quote);
  name->erase(name->find_last_not_of(" \t") + 1);
  value->clear();
  for (const char* c = quote + 1; *c && *c != '"'; c++) {
    if (*c == '\\' && c[1]) c++;
    value->push_back(*c);
  }
  return true;
}

// White's points for a PGN result, or a negative number for an unfinished or unknown one.
inline double WhitePoints(const std::string& result) {
  if (result == "1-0") return 1;
  if (result == "0-1") return 0;
  if (result == "1/2-1/2") return 0.5;
  return -1;
}

// The game whose tags are white, black and result, added to read (or counted as left out).
inline void EndGame(std::string* white, std::string* black, std::string* result, ResultsRead* read) {
  if (white->empty() && black->empty() && result->empty()) return;
  double points = WhitePoints(*result);
  if (white->empty() || black->empty() || *white == *black || points < 0)
    read->left_out++;
  else
    read->games.push_back({*white, *black, points});
  white->clear(), black->clear(), result->clear();
}

// The results of the games in a PGN file: a game's tags are the tag lines
// before its move text; only White, Black and Result are read.
inline void ReadResults(FILE* pgn, ResultsRead* read) {
  std::string white, black, result, name, value, line;
  bool in_moves = false;
  for (int c = std::fgetc(pgn); c != EOF;) {
    line.clear();
    for (; c != EOF && c != '\n'; c = std::fgetc(pgn)) line.push_back(static_cast<char>(c));
    if (c == '\n') c = std::fgetc(pgn);
    if (ReadTag(line.c_str(), &name, &value)) {
      if (in_moves) EndGame(&white, &black, &result, read);
      in_moves = false;
      if (name == "White") white = value;
      if (name == "Black") black = value;
      if (name == "Result") result = value;
    } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
      in_moves = true;
    }
  }
  EndGame(&white, &black, &result, read);
}

inline int PlayerIndex(Pool* pool, const std::string& name) {
  auto at = std::find(pool->names.begin(), pool->names.end(), name);
  if (at != pool->names.end()) return static_cast<int>(at - pool->names.begin());
  pool->names.push_back(name);
  for (auto& row : pool->games) row.push_back(0);
  for (auto& row : pool->points) row.push_back(0);
  pool->games.emplace_back(pool->names.size(), 0);
  pool->points.emplace_back(pool->names.size(), 0);
  return static_cast<int>(pool->names.size()) - 1;
}

// The games between every two players of games, players in the order first met.
inline Pool PoolOf(const std::vector<GameResult>& games) {
  Pool pool;
  for (const GameResult& game : games) {
    int w = PlayerIndex(&pool, game.white), b = PlayerIndex(&pool, game.black);
    pool.games[w][b]++, pool.games[b][w]++;
    pool.points[w][b] += game.white_points, pool.points[b][w] += 1 - game.white_points;
  }
  return pool;
}

// Adds n games between players a and b in which a scored points (for tables made by hand).
inline void AddGames(Pool* pool, const std::string& a, const std::string& b, double n, double points) {
  int i = PlayerIndex(pool, a), j = PlayerIndex(pool, b);
  pool->games[i][j] += n, pool->games[j][i] += n;
  pool->points[i][j] += points, pool->points[j][i] += n - points;
}

inline double PlayerGames(const Pool& pool, int i) {
  double n = 0;
  for (double g : pool.games[i]) n += g;
  return n;
}

inline double PlayerPoints(const Pool& pool, int i) {
  double n = 0;
  for (double p : pool.points[i]) n += p;
  return n;
}

// reach[i][j]: a chain of players from i to j, each of whom took points from the next.
inline std::vector<std::vector<bool>> Reach(const Pool& pool) {
  const size_t n = pool.names.size();
  std::vector<std::vector<bool>> reach(n, std::vector<bool>(n));
  for (size_t i = 0; i < n; i++)
    for (size_t j = 0; j < n; j++) reach[i][j] = i == j || pool.points[i][j] > 0;
  for (size_t k = 0; k < n; k++)
    for (size_t i = 0; i < n; i++)
      for (size_t j = 0; j < n; j++) reach[i][j] = reach[i][j] || (reach[i][k] && reach[k][j]);
  return reach;
}

// The log-likelihood of the results at the ratings elo, over the players of rated.
inline double LogLikelihood(const Pool& pool, const std::vector<int>& rated, const std::vector<double>& elo) {
  double sum = 0;
  for (int i : rated)
    for (int j : rated) {
      if (i >= j || pool.games[i][j] == 0) continue;
      double p = ExpectedScore(elo[i] - elo[j]);
      sum += pool.points[i][j] * std::log(p) + pool.points[j][i] * std::log(1 - p);
    }
  return sum;
}

// The inverse of the square matrix m, by Gauss-Jordan elimination with partial pivoting.
inline std::vector<std::vector<double>> Inverse(std::vector<std::vector<double>> m) {
  const size_t n = m.size();
  std::vector<std::vector<double>> inv(n, std::vector<double>(n));
  for (size_t i = 0; i < n; i++) inv[i][i] = 1;
  for (size_t col = 0; col < n; col++) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; r++)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    std::swap(m[col], m[pivot]), std::swap(inv[col], inv[pivot]);
    double d = m[col][col];
    for (size_t c = 0; c < n; c++) m[col][c] /= d, inv[col][c] /= d;
    for (size_t r = 0; r < n; r++) {
      if (r == col || m[r][col] == 0) continue;
      double f = m[r][col];
      for (size_t c = 0; c < n; c++) m[r][c] -= f * m[col][c], inv[r][c] -= f * inv[col][c];
    }
  }
  return inv;
}

// The gradient of the log-likelihood (in points per Elo) and its negated
// second derivatives (the information), over the free players: rated but
// the anchor, whose rating is fixed.
inline void Derivatives(const Pool& pool, const std::vector<int>& rated, const std::vector<int>& free_players,
                        const std::vector<double>& elo, std::vector<double>* gradient,
                        std::vector<std::vector<double>>* information) {
  const double k = std::log(10.0) / ELO_DECADE;
  const size_t n = free_players.size();
  gradient->assign(n, 0);
  information->assign(n, std::vector<double>(n, 0));
  for (size_t a = 0; a < n; a++) {
    int i = free_players[a];
    for (int j : rated) {
      if (j == i || pool.games[i][j] == 0) continue;
      double p = ExpectedScore(elo[i] - elo[j]);
      (*gradient)[a] += k * (pool.points[i][j] - pool.games[i][j] * p);
      double w = k * k * pool.games[i][j] * p * (1 - p);
      (*information)[a][a] += w;
      auto other = std::find(free_players.begin(), free_players.end(), j);
      if (other != free_players.end()) (*information)[a][other - free_players.begin()] -= w;
    }
  }
}

// The maximum-likelihood ratings of the players of rated, the anchor's held
// at elo[anchor], by Newton's method with halved steps where the likelihood
// would fall (it is concave, so the steps converge); then the intervals from
// the inverse of the information at the maximum.
inline void FitTied(const Pool& pool, const std::vector<int>& rated, int anchor, std::vector<Rating>* ratings) {
  std::vector<int> free_players;
  for (int i : rated)
    if (i != anchor) free_players.push_back(i);
  std::vector<double> elo(pool.names.size(), (*ratings)[anchor].elo), gradient;
  std::vector<std::vector<double>> information;
  for (int iteration = 0; iteration < FIT_ITERATIONS && !free_players.empty(); iteration++) {
    Derivatives(pool, rated, free_players, elo, &gradient, &information);
    std::vector<std::vector<double>> covariance = Inverse(information);
    std::vector<double> step(free_players.size(), 0);
    double largest = 0;
    for (size_t a = 0; a < free_players.size(); a++) {
      for (size_t b = 0; b < free_players.size(); b++) step[a] += covariance[a][b] * gradient[b];
      largest = std::max(largest, std::fabs(step[a]));
    }
    double scale = largest > MAX_STEP ? MAX_STEP / largest : 1;
    const double before = LogLikelihood(pool, rated, elo);
    std::vector<double> trial = elo;
    for (int halving = 0; halving < STEP_HALVINGS; halving++, scale /= 2) {
      for (size_t a = 0; a < free_players.size(); a++) trial[free_players[a]] = elo[free_players[a]] + scale * step[a];
      if (LogLikelihood(pool, rated, trial) >= before) break;
    }
    elo = trial;
    if (largest * scale < FIT_TOLERANCE) break;
  }
  Derivatives(pool, rated, free_players, elo, &gradient, &information);
  std::vector<std::vector<double>> covariance = Inverse(information);
  for (size_t a = 0; a < free_players.size(); a++) {
    double half = Z_95 * std::sqrt(covariance[a][a]);
    (*ratings)[free_players[a]] = {RATING_FITTED, elo[free_players[a]], elo[free_players[a]] - half,
                                   elo[free_players[a]] + half};
  }
}

// The bound for player i, who took all points (above) or none from its games
// against the rated players: the rating at which that score has the chance
// OPEN_END_CHANCE. Without such games there is no bound: kind RATING_NONE.
inline Rating OpenBound(const Pool& pool, int i, bool above, const std::vector<Rating>& ratings) {
  double lowest = 0, highest = 0;
  bool any = false;
  for (size_t j = 0; j < ratings.size(); j++) {
    if (pool.games[i][j] == 0 || (ratings[j].kind != RATING_FITTED && ratings[j].kind != RATING_ANCHOR)) continue;
    lowest = any ? std::min(lowest, ratings[j].elo) : ratings[j].elo;
    highest = any ? std::max(highest, ratings[j].elo) : ratings[j].elo;
    any = true;
  }
  if (!any) return {RATING_NONE, 0, 0, 0};
  // The log of the score's chance at rating r: rising with r above, falling below.
  auto log_chance = [&](double r) {
    double sum = 0;
    for (size_t j = 0; j < ratings.size(); j++) {
      if (pool.games[i][j] == 0 || (ratings[j].kind != RATING_FITTED && ratings[j].kind != RATING_ANCHOR)) continue;
      double p = ExpectedScore(r - ratings[j].elo);
      sum += pool.games[i][j] * std::log(above ? p : 1 - p);
    }
    return sum;
  };
  double lo = lowest - BOUND_RANGE, hi = highest + BOUND_RANGE, target = std::log(OPEN_END_CHANCE);
  for (int halving = 0; halving < BOUND_HALVINGS; halving++) {
    double mid = (lo + hi) / 2;
    if ((log_chance(mid) < target) == above)
      lo = mid;
    else
      hi = mid;
  }
  return {above ? RATING_ABOVE : RATING_BELOW, (lo + hi) / 2, 0, 0};
}

// Every player's rating, anchor's fixed at anchor_elo. The players tied to
// the anchor (a chain of points taken runs from each to the anchor and back)
// get the maximum-likelihood fit; a player the others never took a point
// from, or who never took one, gets a one-sided bound; the rest none.
inline std::vector<Rating> FitRatings(const Pool& pool, int anchor, double anchor_elo) {
  const int n = static_cast<int>(pool.names.size());
  std::vector<Rating> ratings(n, Rating{RATING_NONE, 0, 0, 0});
  ratings[anchor] = {RATING_ANCHOR, anchor_elo, anchor_elo, anchor_elo};
  std::vector<std::vector<bool>> reach = Reach(pool);
  std::vector<int> rated;
  for (int i = 0; i < n; i++)
    if (reach[i][anchor] && reach[anchor][i]) rated.push_back(i);
  FitTied(pool, rated, anchor, &ratings);
  for (int i = 0; i < n; i++) {
    if (reach[i][anchor] && reach[anchor][i]) continue;
    if (reach[i][anchor] != reach[anchor][i]) ratings[i] = OpenBound(pool, i, reach[i][anchor], ratings);
  }
  return ratings;
}
