// The ratings tool's fit on small tables made by hand, and its reading of PGN tags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "../bench/ratings.h"

namespace {

// The Elo difference at which the stronger side scores p.
double EloForScore(double p) { return ELO_DECADE * std::log10(p / (1 - p)); }

// The points are a total over all the games, not a fraction: 400 games with 300 points is a 75%
// score. Both numbers are doubles so that a case can give the exact expected points, which are
// seldom whole.
struct Match {
  const char *a, *b;
  double games, points_of_a;
};

// Only the players listed in expected have their Elo compared, so a case may leave some out, the
// anchor included.
struct FitCase {
  const char* what;
  std::vector<Match> matches;
  const char* anchor;
  double anchor_elo;
  std::vector<std::pair<const char*, double>> expected;
};

Pool PoolFrom(const std::vector<Match>& matches) {
  Pool pool;
  for (const Match& m : matches) AddGames(&pool, m.a, m.b, m.games, m.points_of_a);
  return pool;
}

// The vector from FitRatings runs parallel to pool.names, so this index serves for both. A name
// that is not in the pool gives names.size(), one past the end: ask only for players named in the
// matches.
int Index(const Pool& pool, const char* name) {
  return static_cast<int>(std::find(pool.names.begin(), pool.names.end(), name) - pool.names.begin());
}

// A 75% score is 400 * log10(3) = 190.85 Elo, which gives 1940 + 190.85 = 2130.85, 1000 - 190.85 =
// 809.15 and, over two links of the chain, 1500 + 381.7 = 1881.7.
TEST(Ratings, FitRecoversTheDifferencesTheScoresGive) {
  // The triangle's scores are computed from gaps of 100, 100 and 200, which add up, so one set of
  // ratings meets all three pairings at once.
  const double d100 = ExpectedScore(100), d200 = ExpectedScore(200);
  const FitCase cases[] = {
      {"75% over many games is about 191 apart", {{"A", "B", 400, 300}}, "B", 1940, {{"A", 2130.85}, {"B", 1940}}},
      {"the anchor need not be met first", {{"A", "B", 400, 300}}, "A", 1000, {{"A", 1000}, {"B", 809.15}}},
      {"an even score is an even rating", {{"A", "B", 50, 25}}, "A", 0, {{"B", 0}}},
      {"a chain of three adds up",
       {{"A", "B", 200, 150}, {"B", "C", 200, 150}},
       "C",
       1500,
       {{"A", 1881.7}, {"B", 1690.85}, {"C", 1500}}},
      {"a consistent triangle is fitted exactly",
       {{"A", "B", 1000, 1000 * d100}, {"B", "C", 1000, 1000 * d100}, {"A", "C", 1000, 1000 * d200}},
       "B",
       2000,
       {{"A", 2100}, {"B", 2000}, {"C", 1900}}},
  };
  for (const FitCase& c : cases) {
    Pool pool = PoolFrom(c.matches);
    std::vector<Rating> ratings = FitRatings(pool, Index(pool, c.anchor), c.anchor_elo);
    EXPECT_EQ(ratings[Index(pool, c.anchor)].kind, RATING_ANCHOR) << c.what;
    for (auto [name, elo] : c.expected) {
      const Rating& r = ratings[Index(pool, name)];
      // Not compared with RATING_FITTED, because the expected players may include the anchor.
      EXPECT_NE(r.kind, RATING_NONE) << c.what << ": " << name;
      EXPECT_NEAR(r.elo, elo, 0.05) << c.what << ": " << name;
    }
  }
}

TEST(Ratings, IntervalsComeFromTheCurvatureOfTheLikelihood) {
  // At 75% the information of one game is (ln 10 / 400)^2 * 0.75 * 0.25 per Elo squared.
  const double k = std::log(10.0) / ELO_DECADE;
  // Four times the games halve the interval: about 78.6, 39.3 and 19.7 Elo to each side.
  for (double games : {100.0, 400.0, 1600.0}) {
    Pool pool = PoolFrom({{"A", "B", games, 0.75 * games}});
    Rating a = FitRatings(pool, Index(pool, "B"), 0)[Index(pool, "A")];
    const double half = Z_95 / std::sqrt(k * k * games * 0.75 * 0.25);
    EXPECT_EQ(a.kind, RATING_FITTED);
    EXPECT_NEAR(a.high - a.elo, half, 0.01) << games << " games";
    EXPECT_NEAR(a.elo - a.low, half, 0.01) << games << " games";
  }
  // 100 games at 75%: 191 Elo, give or take 79.
  Pool pool = PoolFrom({{"A", "B", 100, 75}});
  Rating a = FitRatings(pool, Index(pool, "B"), 0)[Index(pool, "A")];
  // A literal number, so that a changed constant shows here; in the loop above it would move both
  // sides of the comparison.
  EXPECT_NEAR(a.high - a.elo, 78.6, 0.1);

  // Along a chain the variances add: A is rated through B's games with the anchor too.
  pool = PoolFrom({{"A", "B", 100, 75}, {"B", "C", 100, 75}});
  a = FitRatings(pool, Index(pool, "C"), 0)[Index(pool, "A")];
  // Two links of equal variance widen the interval by the square root of two, to about 111 Elo.
  EXPECT_NEAR(a.high - a.elo, 78.6 * std::sqrt(2.0), 0.1);
}

// A perfect score has no finite best fit, so a bound stands in for the rating. Solving p^10 =
// 0.025 gives p = 0.69, about 140 Elo: the winner is put near 1640 and the loser near 1360.
TEST(Ratings, PlayerWithNoLossOrNoWinGetsAOneSidedBound) {
  // Ten wins in ten: the bound is where ten wins have a 2.5% chance.
  const double ten_in_ten = EloForScore(std::pow(OPEN_END_CHANCE, 0.1));
  Pool pool = PoolFrom({{"Winner", "Anchor", 10, 10}, {"Anchor", "Loser", 10, 10}, {"Anchor", "Even", 20, 10}});
  std::vector<Rating> ratings = FitRatings(pool, Index(pool, "Anchor"), 1500);
  EXPECT_EQ(ratings[Index(pool, "Winner")].kind, RATING_ABOVE);
  EXPECT_NEAR(ratings[Index(pool, "Winner")].elo, 1500 + ten_in_ten, 0.01);
  EXPECT_EQ(ratings[Index(pool, "Loser")].kind, RATING_BELOW);
  EXPECT_NEAR(ratings[Index(pool, "Loser")].elo, 1500 - ten_in_ten, 0.01);
  EXPECT_EQ(ratings[Index(pool, "Even")].kind, RATING_FITTED);
  EXPECT_NEAR(ratings[Index(pool, "Even")].elo, 1500, 1e-6);

  // A perfect score against a fitted player other than the anchor; one draw ties the winner in.
  pool = PoolFrom({{"Winner", "Middle", 10, 10}, {"Middle", "Anchor", 20, 10}});
  ratings = FitRatings(pool, Index(pool, "Anchor"), 0);
  EXPECT_EQ(ratings[Index(pool, "Winner")].kind, RATING_ABOVE);
  // Middle lost all ten games to Winner, yet its even score against the anchor holds it from both
  // sides.
  EXPECT_EQ(ratings[Index(pool, "Middle")].kind, RATING_FITTED);
  // The pairing now stands at 10.5 points from 11 games, no longer perfect, so a finite rating
  // fits.
  AddGames(&pool, "Winner", "Middle", 1, 0.5);
  EXPECT_EQ(FitRatings(pool, Index(pool, "Anchor"), 0)[Index(pool, "Winner")].kind, RATING_FITTED);
}

// The even score between C and D fixes only their difference; nothing places the pair on the
// anchor's scale.
TEST(Ratings, PlayersWithNoChainOfGamesToTheAnchorAreNotRated) {
  Pool pool = PoolFrom({{"A", "B", 10, 5}, {"C", "D", 10, 5}});
  std::vector<Rating> ratings = FitRatings(pool, Index(pool, "A"), 1000);
  EXPECT_EQ(ratings[Index(pool, "B")].kind, RATING_FITTED);
  EXPECT_EQ(ratings[Index(pool, "C")].kind, RATING_NONE);
  EXPECT_EQ(ratings[Index(pool, "D")].kind, RATING_NONE);
  // Above a player who is above the rated ones: no bound can be drawn from rated opponents.
  pool = PoolFrom({{"Top", "Winner", 10, 10}, {"Winner", "Anchor", 10, 10}});
  EXPECT_EQ(FitRatings(pool, Index(pool, "Anchor"), 0)[Index(pool, "Top")].kind, RATING_NONE);
}

TEST(Ratings, ReadsTheResultsOfEachGameFromItsTags) {
  std::string text =
      "[Event \"m\"]\n[White \"Vantrel 0.1\"]\n[Black \"Fairy-Max 5.0b\"]\n[Result \"1-0\"]\n\n"
      "1. e4 e5 {a [bracket] \"quote\"} 1-0\n\n"
      "[White \"Fairy-Max 5.0b\"]\r\n[Black \"A \\\"quoted\\\" name\"]\r\n[Result \"1/2-1/2\"]\r\n\r\n1. d4 1/2-1/2\r\n"
      "[White \"X\"]\n[Black \"Y\"]\n[Result \"*\"]\n\n1. c4 *\n\n"
      "[White \"X\"]\n[Result \"0-1\"]\n\n1. c4 0-1\n"
      "[White \"B\"]\n[Black \"C\"]\n[Result \"0-1\"]\n1. Nf3 0-1";
  // The stream reads from the string's own buffer, so text must outlive it. The size leaves out
  // the terminating null, so the input ends right after the last result, without a newline.
  FILE* f = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(f, nullptr);
  ResultsRead read{{}, 0};
  ReadResults(f, &read);
  std::fclose(f);
  // Fatal on failure, since the checks below index the games.
  ASSERT_EQ(read.games.size(), 3u);
  // Left out are the unfinished game and the one without a Black tag, which must not take over the
  // name Y from the game before it.
  EXPECT_EQ(read.left_out, 2);
  EXPECT_EQ(read.games[0].white, "Vantrel 0.1");
  EXPECT_EQ(read.games[0].white_points, 1);
  EXPECT_EQ(read.games[1].black, "A \"quoted\" name");
  EXPECT_EQ(read.games[1].white_points, 0.5);
  EXPECT_EQ(read.games[2].white, "B");
  EXPECT_EQ(read.games[2].white_points, 0);
}

}  // namespace
