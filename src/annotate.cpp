// Annotating the games of a PGN file: every move searched, scored and marked, written as PGN and a graph per game.
#include "annotate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apply.h"
#include "book.h"
#include "hash.h"
#include "iterate.h"
#include "legal.h"
#include "movegen.h"
#include "notation.h"
#include "output.h"
#include "pgn.h"
#include "platform.h"
#include "position.h"
#include "progress.h"
#include "report.h"
#include "spawn.h"
#include "time.h"

namespace {

constexpr int PAWN_UNITS = 100;  // score units in a pawn
constexpr int MS_PER_SECOND = 1000;
// The moves of a better line given as a variation.
constexpr int VARIATION_PLIES = 10;
// Move text lines are broken before they pass this width.
constexpr int PGN_LINE_WIDTH = 79;

// One game of the file as read: its tags and the moves of its main line.
struct PgnGame {
  int number = 0;  // in the file, from 1
  bool setup = false;
  std::vector<std::string> tags;
  std::vector<int> moves;
  std::string result;
  std::string unplayable;  // the first token that is no legal move; empty for none
  int unplayable_ply = 0;
};

// What the search found in one position of a game, from its mover's side.
struct Searched {
  int score = 0;
  int depth = 0;
  Line line = {};
};

// One game annotated: its text, its graph and its counts.
struct Annotated {
  std::string pgn;
  std::string svg;
  int positions = 0;
};

// ---- reading the games ----------------------------------------------------

std::vector<PgnGame>* reading;
std::vector<std::string> pending_tags;

void TakeTag(const char* line, int length) { pending_tags.emplace_back(line, length); }

void StartGame(bool setup) {
  PgnGame game;
  game.number = static_cast<int>(reading->size()) + 1;
  game.setup = setup;
  game.tags.swap(pending_tags);
  reading->push_back(std::move(game));
}

void TakeMove(int move) { reading->back().moves.push_back(move); }

void TakeUnplayable(const char* token, int ply) {
  reading->back().unplayable = token;
  reading->back().unplayable_ply = ply;
}

void TakeResult(const char* result) { reading->back().result = result; }

// Reads every game of the file; false, with the reason printed, when it
// cannot be read.
bool ReadGames(const char* path, std::vector<PgnGame>* games) {
  // A directory is refused by name before it is opened: POSIX systems open
  // it and fail at the first read, Windows does not open it.
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    PrintF(PRINT_ALL, "couldn't read PGN file %s: %s\n", path, std::strerror(EISDIR));
    return false;
  }
  // Read as bytes, so that every system reads the same games.
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    PrintF(PRINT_ALL, "couldn't open PGN file %s: %s\n", path, std::strerror(errno));
    return false;
  }
  PgnHooks hooks;
  hooks.on_played = TakeMove;
  hooks.on_tag = TakeTag;
  hooks.on_game = StartGame;
  hooks.on_unplayable = TakeUnplayable;
  hooks.on_result = TakeResult;
  reading = games;
  pending_tags.clear();
  const PgnRead read = ReadPgnGames(f, hooks);
  std::fclose(f);
  if (read.error) {
    PrintF(PRINT_ALL, "couldn't read PGN file %s: %s\n", path, std::strerror(read.error));
    return false;
  }
  if (read.binary) PrintF(PRINT_ALL, "byte %lld: %s is no text from there on\n", (long long)read.stopped_at, path);
  if (read.unclosed_line)
    PrintF(PRINT_ALL, "line %lld: a comment of %s is never closed\n", (long long)read.unclosed_line, path);
  return true;
}

// "12." before a White move, "12..." before a Black one, of half-move ply from 1.
std::string MoveNumber(int ply) { return std::to_string((ply + 1) / 2) + (ply % 2 ? "." : "..."); }

// Why a game is passed over, or empty when it can be annotated.
std::string SkipReason(const PgnGame& g) {
  if (g.setup) return "it starts from a set-up position (FEN tag)";
  if (!g.unplayable.empty()) return MoveNumber(g.unplayable_ply) + " " + g.unplayable + " is no legal move there";
  if (g.moves.empty()) return "it has no moves";
  return "";
}

// ---- searching ------------------------------------------------------------

// The positions searched so far, shown on a terminal's standard error.
ProgressLine annotate_progress;
long positions_done = 0;

Searched SearchPosition(Position* pos, const AnnotateSettings& s) {
  SetFlag(abort_search, 0);
  SearchLimits limits;
  if (s.depth) limits.depth = s.depth;
  const int ms = s.move_ms ? s.move_ms : s.depth ? 0 : ANNOTATE_DEFAULT_MS;
  if (ms) limits.budget = {ms, ms};
  const int code = Iterate(pos, limits);
  ShowProgress(annotate_progress, ++positions_done);
  Searched found;
  if (last_pv.length == 0) {
    // No move: a mate, a stalemate or a draw by the rules.
    found.score = code == RESULT_CHECKMATE ? -MATE : 0;
    return found;
  }
  found.score = last_pv.moves[0].score;
  found.depth = last_search_stats.iteration_depth;
  found.line = last_pv;
  return found;
}

// Searches every position of the game, the one after its last move too, on
// gp; the tables start afresh, so that a game's annotation is the same
// whichever games come before it. played gets each move's own score from
// its mover's side: at a fixed depth the position after it searched one
// ply less deep, as the search of the position before it saw the move (the
// next position's own search, a ply deeper, would favour the played move);
// by time, that search itself.
std::vector<Searched> SearchGame(const PgnGame& g, const AnnotateSettings& s, std::vector<int>* played) {
  ClearHash();
  SetPosition(&gp, START_FEN);
  std::vector<Searched> found;
  std::vector<bool> shallower;
  AnnotateSettings one_less = s;
  one_less.depth = s.depth - 1;
  for (int move : g.moves) {
    found.push_back(SearchPosition(&gp, s));
    const bool is_best = found.back().line.length && found.back().line.moves[0].move == move;
    Move m = {move, 0};
    ApplyMove(&gp, &m);
    shallower.push_back(!is_best && one_less.depth >= 1);
    played->push_back(shallower.back() ? -SearchPosition(&gp, one_less).score : 0);
  }
  found.push_back(SearchPosition(&gp, s));
  for (size_t i = 0; i < g.moves.size(); i++)
    if (!shallower[i]) (*played)[i] = -found[i + 1].score;
  return found;
}

// ---- the annotated game as PGN ----------------------------------------------

// The move in standard algebraic form: as the engine writes it, but a man
// that needs telling apart from another of its kind is named by its file,
// or its rank, when that is enough (Nbd7, R1e2), as PGN readers expect.
std::string SanText(int move, Position* pos) {
  char text[16];
  BufferMoveText(text, move, pos);
  const int type = MovePiece(move), from = MoveFrom(move);
  if ((move & CASTLE) || type == PAWN || type == KING) return text;
  Move list[LEGAL_LIST_SIZE];
  Move* end = GenMovesOfType(list, pos, type);
  bool ambiguous = false, same_file = false, same_rank = false;
  for (Move* m = list; m < end; m++) {
    const int other = MoveFrom(m->move);
    if (MoveTo(m->move) != MoveTo(move) || other == from || !IsLegalMove(pos, m)) continue;
    ambiguous = true;
    same_file |= File(other) == File(from);
    same_rank |= Row(other) == Row(from);
  }
  const std::string whole = text;
  if (!ambiguous) return whole;
  // whole is the letter, the origin square, then the rest.
  const std::string origin = !same_file ? whole.substr(1, 1) : !same_rank ? whole.substr(2, 1) : whole.substr(1, 2);
  return whole.substr(0, 1) + origin + whole.substr(3);
}

// Move text tokens joined by blanks into lines no wider than PGN_LINE_WIDTH
// (a longer token stands alone).
std::string WrapTokens(const std::vector<std::string>& tokens) {
  std::string text, line;
  for (const std::string& t : tokens) {
    if (!line.empty() && line.size() + 1 + t.size() > PGN_LINE_WIDTH) {
      text += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += t;
  }
  return text + line + "\n";
}

std::string ScoreComment(int white_score, int depth) {
  char text[48];
  std::snprintf(text, sizeof text, "{%s/%d}", ScoreText(white_score).c_str(), depth);
  return text;
}

int WhiteScore(int score, const Position* pos) { return pos->player == WHITE ? score : -score; }

// The better line from pos (not changed) as a variation of the move of
// half-move ply: its first move's comment gives its score.
void AddVariation(std::vector<std::string>* tokens, const Position* pos, int ply, const Searched& best) {
  Line line = best.line;
  VerifyLine(pos, &line);
  if (line.length == 0) return;
  Position v = *pos;
  tokens->push_back("(");
  for (int i = 0; i < line.length && i < VARIATION_PLIES; i++) {
    // A number opens the line and follows its comment; after that White's moves have theirs.
    if (i < 2 || (ply + i) % 2) tokens->push_back(MoveNumber(ply + i));
    tokens->push_back(SanText(line.moves[i].move, &v));
    if (i == 0) tokens->push_back(ScoreComment(WhiteScore(best.score, pos), best.depth));
    Move m = line.moves[i];
    ApplyMove(&v, &m);
  }
  tokens->push_back(")");
}

const char* const mark_words[3] = {"??", "?", "?!"};

int MarkIndex(int mark) { return mark == MARK_BLUNDER ? 0 : mark == MARK_MISTAKE ? 1 : 2; }

// The tags as read, a result tag's value, and this engine as the annotator.
std::string TagText(const PgnGame& g, std::string* tag_result) {
  std::string text;
  for (const std::string& t : g.tags) {
    if (t.rfind("[Annotator ", 0) == 0) continue;
    if (t.rfind("[Result \"", 0) == 0) *tag_result = t.substr(9, t.find('"', 9) - 9);
    text += t + "\n";
  }
  return text + "[Annotator \"Vantrel " VANTREL_VERSION "\"]\n\n";
}

// The game with a comment after every move, its marks and their better
// lines, and the count of each side's marks; marks gets each ply's mark
// and moves each move's text.
std::string GamePgn(const PgnGame& g, const std::vector<Searched>& found, const std::vector<int>& played,
                    std::vector<int>* marks, std::vector<std::string>* moves) {
  std::string tag_result = "*";
  std::string text = TagText(g, &tag_result);
  std::vector<std::string> tokens;
  int counts[2][3] = {};
  SetPosition(&gp, START_FEN);
  for (size_t i = 0; i < g.moves.size(); i++) {
    const int ply = static_cast<int>(i) + 1;
    const Searched& before = found[i];
    const Searched& after = found[i + 1];
    const bool is_best = before.line.length && before.line.moves[0].move == g.moves[i];
    const int mark = MoveMark(before.score, played[i], is_best);
    marks->push_back(mark);
    const int side = gp.player == WHITE ? 0 : 1;
    tokens.push_back(MoveNumber(ply));
    const std::string san = SanText(g.moves[i], &gp);
    tokens.push_back(san);
    moves->push_back(san);
    if (mark) {
      tokens.push_back("$" + std::to_string(mark));
      counts[side][MarkIndex(mark)]++;
    }
    const Position at = gp;
    Move m = {g.moves[i], 0};
    ApplyMove(&gp, &m);
    tokens.push_back(ScoreComment(WhiteScore(after.score, &gp), after.depth));
    if (mark) AddVariation(&tokens, &at, ply, before);
  }
  std::string summary = "{";
  for (int side = 0; side < 2; side++) {
    summary += side ? "; Black:" : "White:";
    for (int k = 0; k < 3; k++)
      summary += std::string(k ? ", " : " ") + std::to_string(counts[side][k]) + " " + mark_words[k];
  }
  tokens.push_back(summary + "}");
  tokens.push_back(g.result.empty() ? tag_result : g.result);
  return text + WrapTokens(tokens) + "\n";
}

// ---- the graph ------------------------------------------------------------

constexpr int SVG_WIDTH = 800, SVG_HEIGHT = 400;
constexpr int PLOT_LEFT = 50, PLOT_RIGHT = 20, PLOT_TOP = 40, PLOT_BOTTOM = 30;
constexpr int PLOT_WIDTH = SVG_WIDTH - PLOT_LEFT - PLOT_RIGHT, PLOT_HEIGHT = SVG_HEIGHT - PLOT_TOP - PLOT_BOTTOM;
// The graph shows scores up to this many pawns either way.
constexpr int GRAPH_PAWNS = 10;
constexpr int GRID_PAWNS = 5;
// The moves are numbered along the bottom every this many.
constexpr int TICK_MOVES = 10;

// Text made safe for XML: markup characters escaped, bytes that are no
// UTF-8 and control characters as "?".
std::string XmlText(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    const unsigned char c = s[i];
    int follow = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    for (int k = 1; follow > 0 && k <= follow; k++)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) follow = -1;
    if (follow < 0 || (c < 0x20 && c != '\t')) {
      out += '?';
    } else if (follow > 0) {
      out += s.substr(i, follow + 1);
      i += follow;
    } else {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += static_cast<char>(c);
      }
    }
  }
  return out;
}

// The value of a tag of the game, "?" when it has none.
std::string TagValue(const PgnGame& g, const char* name) {
  const std::string head = std::string("[") + name + " \"";
  for (const std::string& t : g.tags)
    if (t.rfind(head, 0) == 0) return t.substr(head.size(), t.rfind('"') - head.size());
  return "?";
}

std::string Coordinate(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

double GraphX(int ply, int plies) { return PLOT_LEFT + static_cast<double>(PLOT_WIDTH) * ply / std::max(plies, 1); }

double GraphY(int white_score) {
  const int limit = GRAPH_PAWNS * PAWN_UNITS;
  const int clipped = std::clamp(white_score, -limit, limit);
  return PLOT_TOP + PLOT_HEIGHT / 2.0 - static_cast<double>(PLOT_HEIGHT) * clipped / (2.0 * limit);
}

std::string SvgLine(double x1, double y1, double x2, double y2, const char* style) {
  return "<line x1=\"" + Coordinate(x1) + "\" y1=\"" + Coordinate(y1) + "\" x2=\"" + Coordinate(x2) + "\" y2=\"" +
         Coordinate(y2) + "\" " + style + "/>\n";
}

// The score lines: the even line, and GRID_PAWNS and GRAPH_PAWNS either way, labelled.
std::string SvgGrid() {
  std::string svg;
  for (int pawns = -GRAPH_PAWNS; pawns <= GRAPH_PAWNS; pawns += GRID_PAWNS) {
    const double y = GraphY(pawns * PAWN_UNITS);
    svg += SvgLine(PLOT_LEFT, y, PLOT_LEFT + PLOT_WIDTH, y, pawns ? "stroke=\"#ccc\"" : "stroke=\"#666\"");
    svg += "<text x=\"" + std::to_string(PLOT_LEFT - 6) + "\" y=\"" + Coordinate(y + 4) + "\" text-anchor=\"end\">" +
           (pawns > 0 ? "+" : "") + std::to_string(pawns) + "</text>\n";
  }
  return svg;
}

const char* const mark_colours[3] = {"#d00", "#f80", "#db0"};

// The evaluation after every half-move from White's side, the marked moves
// as points, the players and the result as the title.
std::string GameSvg(const PgnGame& g, const std::vector<Searched>& found, const std::vector<int>& marks,
                    const std::vector<std::string>& moves) {
  const int plies = static_cast<int>(g.moves.size());
  std::string result = g.result.empty() ? TagValue(g, "Result") : g.result;
  const std::string title = XmlText(TagValue(g, "White") + " - " + TagValue(g, "Black") + ", " + result);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(SVG_WIDTH) + "\" height=\"" +
         std::to_string(SVG_HEIGHT) + "\" viewBox=\"0 0 " + std::to_string(SVG_WIDTH) + " " +
         std::to_string(SVG_HEIGHT) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<title>" + title + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + std::to_string(SVG_WIDTH / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">" + title +
         "</text>\n";
  svg += SvgGrid();
  std::vector<double> xs, ys;
  std::string points;
  for (int i = 1; i <= plies; i++) {
    const int white_score = (i % 2 ? -1 : 1) * found[i].score;
    xs.push_back(GraphX(i, plies));
    ys.push_back(GraphY(white_score));
    if (i > 1) points += ' ';
    points += Coordinate(xs.back());
    points += ',';
    points += Coordinate(ys.back());
  }
  svg += "<polyline fill=\"none\" stroke=\"#036\" stroke-width=\"2\" points=\"" + points + "\"/>\n";
  for (int i = 0; i < plies; i++) {
    if (!marks[i]) continue;
    svg += "<circle cx=\"" + Coordinate(xs[i]) + "\" cy=\"" + Coordinate(ys[i]) + "\" r=\"5\" fill=\"" +
           mark_colours[MarkIndex(marks[i])] + "\"><title>" + MoveNumber(i + 1) + " " + moves[i] +
           mark_words[MarkIndex(marks[i])] + "</title></circle>\n";
  }
  for (int move = TICK_MOVES; 2 * move <= plies; move += TICK_MOVES)
    svg += "<text x=\"" + Coordinate(GraphX(2 * move, plies)) + "\" y=\"" + std::to_string(SVG_HEIGHT - 12) +
           "\" text-anchor=\"middle\">" + std::to_string(move) + "</text>\n";
  return svg + "</svg>\n";
}

Annotated AnnotateGame(const PgnGame& g, const AnnotateSettings& s) {
  std::vector<int> played;
  const std::vector<Searched> found = SearchGame(g, s, &played);
  Annotated a;
  std::vector<int> marks;
  std::vector<std::string> moves;
  a.pgn = GamePgn(g, found, played, &marks, &moves);
  a.svg = GameSvg(g, found, marks, moves);
  a.positions = static_cast<int>(found.size());
  return a;
}

// ---- the job --------------------------------------------------------------

std::string SvgName(int number) { return "annotated-" + std::to_string(number) + ".svg"; }

bool WriteFile(const std::string& name, const std::string& text, const char* kept) {
  if (const int error = ReplaceFileWith(name, text)) {
    PrintF(PRINT_ALL, "couldn't write %s: %s%s\n", name.c_str(), std::strerror(error), kept);
    return false;
  }
  return true;
}

// Annotates the games in this process and writes the games' file and graphs.
bool AnnotateHere(const std::vector<const PgnGame*>& games, const AnnotateSettings& s) {
  std::string pgn;
  std::vector<std::string> svgs;
  long total = 0;
  for (const PgnGame* g : games) total += static_cast<long>(g->moves.size()) + 1;
  annotate_progress = StartProgress("positions", total);
  positions_done = 0;
  for (const PgnGame* g : games) {
    Annotated a = AnnotateGame(*g, s);
    pgn += a.pgn;
    svgs.push_back(std::move(a.svg));
  }
  EndProgress(annotate_progress);
  const std::string kept = "; " + s.out + " left as it was";
  if (!WriteFile(s.out, pgn, kept.c_str())) return false;
  for (size_t i = 0; i < games.size(); i++)
    if (!WriteFile(SvgName(games[i]->number), svgs[i], "")) return false;
  return true;
}

// The games given to each of n workers: runs of the file's order with
// about as many positions each.
std::vector<std::pair<int, int>> Shares(const std::vector<const PgnGame*>& games, int n) {
  long total = 0;
  for (const PgnGame* g : games) total += static_cast<long>(g->moves.size()) + 1;
  std::vector<std::pair<int, int>> shares;
  long done = 0;
  size_t start = 0;
  for (size_t i = 0; i < games.size(); i++) {
    done += static_cast<long>(games[i]->moves.size()) + 1;
    const int k = static_cast<int>(shares.size()) + 1;
    const bool last = i + 1 == games.size();
    if (last || (done * n >= total * k && games.size() - i - 1 >= static_cast<size_t>(n - k))) {
      shares.push_back({games[start]->number, games[i]->number});
      start = i + 1;
    }
  }
  return shares;
}

std::string SecondsText(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", ms / MS_PER_SECOND, ms % MS_PER_SECOND);
  return text;
}

// Has worker processes annotate a share of the games each into a part file,
// then joins the parts in the games' order. False, with the reason printed,
// when one failed; *ran is false when no worker could be run at all.
bool AnnotateInWorkers(const char* path, const std::vector<const PgnGame*>& games, const AnnotateSettings& s,
                       bool* ran) {
  const std::vector<std::pair<int, int>> shares = Shares(games, s.workers);
  std::vector<std::vector<std::string>> arguments;
  std::vector<std::string> parts;
  for (size_t k = 0; k < shares.size(); k++) {
    parts.push_back(s.out + ".part-" + std::to_string(ProcessId()) + "-" + std::to_string(k + 1));
    std::vector<std::string> a = {"vantrel", "hash=" + std::to_string(hash_size >> 20)};
    if (s.move_ms) a.push_back("time=" + SecondsText(s.move_ms));
    if (s.depth) a.push_back("depth=" + std::to_string(s.depth));
    a.push_back("games=" + std::to_string(shares[k].first) + "-" + std::to_string(shares[k].second));
    a.push_back("annotated=" + parts.back());
    a.push_back(std::string("annotate=") + path);
    arguments.push_back(a);
  }
  std::vector<int> statuses;
  *ran = RunWorkers(arguments, &statuses);
  if (!*ran) return false;
  bool ok = true;
  for (size_t k = 0; k < shares.size(); k++)
    if (statuses[k] != 0) {
      PrintF(PRINT_ALL, "the worker of games %d-%d failed (status %d)\n", shares[k].first, shares[k].second,
             statuses[k]);
      ok = false;
    }
  std::string pgn;
  for (const std::string& part : parts) {
    if (FILE* f = ok ? std::fopen(part.c_str(), "rb") : nullptr) {
      char buf[1 << 16];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) pgn.append(buf, n);
      std::fclose(f);
    } else if (ok) {
      PrintF(PRINT_ALL, "couldn't read %s: %s\n", part.c_str(), std::strerror(errno));
      ok = false;
    }
    unlink(part.c_str());
  }
  const std::string kept = "; " + s.out + " left as it was";
  if (!ok) {
    Print(PRINT_ALL, (s.out + " left as it was\n").c_str());
    return false;
  }
  return WriteFile(s.out, pgn, kept.c_str());
}

// The games of the range that can be annotated; the others of the range
// are named with the reason they are passed over, and counted in *skipped.
std::vector<const PgnGame*> GamesToAnnotate(const std::vector<PgnGame>& all, const AnnotateSettings& s, int* skipped) {
  std::vector<const PgnGame*> games;
  const int last =
      s.last_game ? std::min<int>(s.last_game, static_cast<int>(all.size())) : static_cast<int>(all.size());
  for (int n = s.first_game; n <= last; n++) {
    const PgnGame& g = all[n - 1];
    const std::string why = SkipReason(g);
    if (why.empty())
      games.push_back(&g);
    else
      PrintF(PRINT_ALL, "game %d skipped: %s\n", n, why.c_str());
    *skipped += !why.empty();
  }
  return games;
}

}  // namespace

int MoveMark(int best, int played, bool is_best) {
  if (is_best || played >= STILL_WINNING) return MARK_NONE;
  const int loss = best - played;
  if (loss >= BLUNDER_LOSS) return MARK_BLUNDER;
  if (loss >= MISTAKE_LOSS) return MARK_MISTAKE;
  if (loss >= DUBIOUS_LOSS) return MARK_DUBIOUS;
  return MARK_NONE;
}

std::string ScoreText(int white_score) {
  char text[32];
  if (white_score >= MATE_BOUND || white_score <= -MATE_BOUND) {
    const int plies = MATE - std::abs(white_score);
    std::snprintf(text, sizeof text, "%cM%d", white_score > 0 ? '+' : '-', (plies + 1) / 2);
  } else {
    const int a = std::abs(white_score);
    std::snprintf(text, sizeof text, "%s%d.%02d",
                  white_score > 0   ? "+"
                  : white_score < 0 ? "-"
                                    : "",
                  a / PAWN_UNITS, a % PAWN_UNITS);
  }
  return text;
}

namespace {

// A whole number of at most nine digits at *p, which is moved past it; -1 for none.
int ReadCount(const char** p) {
  int n = 0, digits = 0;
  for (; **p >= '0' && **p <= '9'; ++*p)
    if (++digits > 9)
      return -1;
    else
      n = n * 10 + (**p - '0');
  return digits ? n : -1;
}

}  // namespace

bool ParseGameRange(const char* text, int* first, int* last) {
  const char* p = text;
  const int a = ReadCount(&p);
  if (a < 1) return false;
  int b = a;
  if (*p == '-') {
    p++;
    b = *p ? ReadCount(&p) : 0;
    if (b < 0 || (b && b < a)) return false;
  }
  if (*p) return false;
  *first = a;
  *last = b;
  return true;
}

int ParseSeconds(const char* text) {
  const char* p = text;
  const int whole = ReadCount(&p);
  if (whole < 0 || whole > INT32_MAX / MS_PER_SECOND - 1) return -1;
  int ms = whole * MS_PER_SECOND;
  if (*p == '.') {
    p++;
    for (int scale = MS_PER_SECOND / 10; *p >= '0' && *p <= '9'; p++, scale /= 10) ms += (*p - '0') * scale;
  }
  return *p ? -1 : ms;
}

int AnnotateGames(const char* path, const AnnotateSettings& settings) {
  const int start = MilliTimer();
  if (!InitHashTable()) ExitProgram(1);
  SetFlag(book_ok, 0);
  std::vector<PgnGame> all;
  if (!ReadGames(path, &all)) return 1;
  const std::string kept = settings.out + " left as it was";
  if (all.empty()) {
    PrintF(PRINT_ALL, "no games found in %s; %s\n", path, kept.c_str());
    return 1;
  }
  if (settings.first_game > static_cast<int>(all.size())) {
    PrintF(PRINT_ALL, "games=%d-: %s holds %d games; %s\n", settings.first_game, path, static_cast<int>(all.size()),
           kept.c_str());
    return 1;
  }
  int skipped = 0;
  const std::vector<const PgnGame*> games = GamesToAnnotate(all, settings, &skipped);
  if (games.empty()) {
    PrintF(PRINT_ALL, "no game of %s could be annotated; %s\n", path, kept.c_str());
    return 1;
  }
  const SearchReporter* reporter = &Reporter();
  SetReporter(&silent_reporter);
  SetFlag(quiet_search, 1);
  bool ran = false, ok = false;
  if (settings.workers > 1 && games.size() > 1) ok = AnnotateInWorkers(path, games, settings, &ran);
  if (!ran) ok = AnnotateHere(games, settings);
  SetReporter(reporter);
  SetFlag(quiet_search, 0);
  if (!ok) return 1;
  long positions = 0;
  for (const PgnGame* g : games) positions += static_cast<long>(g->moves.size()) + 1;
  const int ms = ElapsedSince(start);
  PrintF(PRINT_ALL, "games annotated: %d, skipped: %d, positions: %ld, time: %s s\n", static_cast<int>(games.size()),
         skipped, positions, SecondsText(ms).c_str());
  return 0;
}
