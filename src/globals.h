// Shared records, constants and the global game state of the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <semaphore>

// Squares in diagram reading order: a8 = 0 ... h1 = 63; 64 means "no square".
// One rank a row.
// clang-format off
enum Square : int {
  A8, B8, C8, D8, E8, F8, G8, H8,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A1, B1, C1, D1, E1, F1, G1, H1,
  NO_SQUARE
};
// clang-format on

// Piece types; a signed piece code is the type, negated for Black.
enum Piece : int { EMPTY = 0, PAWN = 1, BISHOP = 2, KNIGHT = 3, ROOK = 4, QUEEN = 5, KING = 6 };

// Sides as stored in Position::player.
enum Side : int { BLACK = 0, WHITE = 1 };

// Castling-right bits.
enum CastlingRight : int { WHITE_KINGSIDE = 1, WHITE_QUEENSIDE = 2, BLACK_KINGSIDE = 4, BLACK_QUEENSIDE = 8 };
constexpr int ALL_CASTLING_RIGHTS = 15;

// Everything one castling right stands for; set-up, generation, make and
// unmake and notation all read it from here. While the right exists its king
// and rook stand on their from squares. To castle, the squares between them
// must be empty and the king may neither stand on nor cross an attacked
// square; the square it lands on is left to the legality test every king
// move gets.
struct Castling {
  int right, side;
  int king_from, king_to, rook_from, rook_to;
  uint64_t must_be_empty;
  int must_be_safe[2];
  char fen_letter;
  const char* text;
};

// In the order of the right bits (castlings[i].right == 1 << i), which is the
// order moves are generated and rights are written in.
constexpr Castling castlings[4] = {
    {WHITE_KINGSIDE, WHITE, E1, G1, H1, F1, (1ULL << F1) | (1ULL << G1), {E1, F1}, 'K', "O-O"},
    {WHITE_QUEENSIDE, WHITE, E1, C1, A1, D1, (1ULL << D1) | (1ULL << C1) | (1ULL << B1), {E1, D1}, 'Q', "O-O-O"},
    {BLACK_KINGSIDE, BLACK, E8, G8, H8, F8, (1ULL << F8) | (1ULL << G8), {E8, F8}, 'k', "O-O"},
    {BLACK_QUEENSIDE, BLACK, E8, C8, A8, D8, (1ULL << D8) | (1ULL << C8) | (1ULL << B8), {E8, D8}, 'q', "O-O-O"}};

static_assert(castlings[0].right == 1 && castlings[1].right == 2 && castlings[2].right == 4 && castlings[3].right == 8,
              "castlings[i] holds right bit i");

constexpr const Castling& CastlingOf(int side, bool kingside) {
  return castlings[(side == WHITE ? 0 : 2) + (kingside ? 0 : 1)];
}

// The castling whose king lands on king_to, or nullptr.
constexpr const Castling* CastlingTo(int king_to) {
  for (const Castling& c : castlings)
    if (c.king_to == king_to) return &c;
  return nullptr;
}

// The rights that outlive a move from or to each square: a king or rook
// leaving its home square, or a rook taken on it, ends the rights that need it.
struct RightsKept {
  int32_t by_square[64];
};
constexpr RightsKept MakeRightsKept() {
  RightsKept k{};
  for (int sq = 0; sq < 64; sq++) k.by_square[sq] = ALL_CASTLING_RIGHTS;
  for (const Castling& c : castlings) {
    k.by_square[c.king_from] &= ~c.right;
    k.by_square[c.rook_from] &= ~c.right;
  }
  return k;
}
constexpr RightsKept rights_kept = MakeRightsKept();

// Game stages, as GameStage classifies a position.
enum Stage : int { OPENING = 0, MIDDLEGAME = 1, ENDGAME = 2, LATE_ENDGAME = 3 };

// Move-word layout: from bits 0-5, to 6-11, piece type 12-14, promotion type 15-17, flags above.
constexpr int CAPTURE = 1 << 18;
constexpr int EP_CAPTURE = 1 << 19;
constexpr int CASTLE = 1 << 20;

constexpr int MoveFrom(int m) { return m & 63; }
constexpr int MoveTo(int m) { return (m >> 6) & 63; }
constexpr int MovePiece(int m) { return (m >> 12) & 7; }
constexpr int MovePromote(int m) { return (m >> 15) & 7; }
constexpr int MakeMove(int from, int to, int piece) { return from | (to << 6) | (piece << 12); }

constexpr int Row(int sq) { return sq >> 3; }
constexpr int File(int sq) { return sq & 7; }

// Score units and the mate convention shared by search and hash.
constexpr int MATE = 50000;
constexpr int MATE_BOUND = 49700;  // |score| >= this is a mate score
constexpr int INFINITE_SCORE = 50001;

// Storage sizes.
constexpr int MOVE_STACK_SIZE = 5000;
// More than one generation can ever write for any placement a set-up accepts
// (no man has more than 27 moves, and a side has at most 63 men besides its
// king): local move lists have this room, and the move storage has this much
// slack behind it, so a list that starts inside the storage never runs off it.
constexpr int MAX_GEN_MOVES = 2048;
constexpr int MOVE_STACK_SLACK = MAX_GEN_MOVES;
constexpr int LEGAL_LIST_SIZE = MAX_GEN_MOVES;
constexpr int MAX_PLY = 104;
// A thread's undo records are a ring of the latest UNDO_SIZE: the record of
// the move made at move_index i is at i modulo UNDO_SIZE, so games and search
// lines of any length fit.
constexpr int UNDO_SIZE = 1024;
static_assert((UNDO_SIZE & (UNDO_SIZE - 1)) == 0, "the ring is indexed by the low bits of move_index");
// The most records the repetition test looks back. A game the 75-move rule
// has not ended holds no more than 150 plies since its last capture or pawn
// move, and the search adds fewer than MAX_PLY; beyond this many the
// fifty-move rule has long decided. The rest of the ring is room for the
// records written above a position while its own are read: a search line,
// a perft, the tries of reading a move.
constexpr int MAX_LOOKBACK = UNDO_SIZE / 2;
static_assert(MAX_LOOKBACK + 2 * MAX_PLY <= UNDO_SIZE, "search lines never overwrite the records a position reads");
constexpr int MAX_LINE = 100;
// Room the text of a full line needs: up to 16 bytes a move, the blanks and line end.
constexpr int LINE_TEXT_SIZE = 16 * MAX_LINE + 4;

// One move of a list: the move word and its ordering score (8 bytes).
struct Move {
  int32_t move;
  int32_t score;
};
static_assert(sizeof(Move) == 8, "a move record is two 32-bit words");

// A sequence of moves, used for principal variations.
struct Line {
  int32_t length;
  Move moves[MAX_LINE];
};

// The most lines a search gives at once (a GUI's MultiPV).
constexpr int MAX_SEARCH_LINES = 256;

// The best root moves of one iteration, best first: line k starts with the
// k-th best root move, its exact score in moves[0].score.
struct RootLines {
  int32_t count;  // 0 when no iteration was completed
  int32_t depth;  // the iteration they come from
  Line lines[MAX_SEARCH_LINES];
};

// The board and game state. A flat value: copied whole, no pointers.
struct Position {
  int32_t board[64];
  int32_t player;
  int32_t ep_square;
  int32_t castling_rights;
  int32_t white_castled;
  int32_t black_castled;
  int32_t move_index;
  int32_t fifty;
  int32_t white_king;
  int32_t black_king;
  int32_t white_material;
  int32_t black_material;
  uint64_t hash_key;
  uint64_t white_pawns, black_pawns, white_knights, black_knights, white_bishops, black_bishops, white_rooks,
      black_rooks, white_queens, black_queens;
  uint64_t white_pieces;
  uint64_t black_pieces;
  uint64_t allpieces;
  uint64_t allpieces90;
  uint64_t allpieces45;
  uint64_t allpieces315;
  int32_t game_stage;
};

// What a made move needs to be taken back; the saved keys are the game's key history.
struct UndoRecord {
  uint64_t hash_key;
  int32_t captured;
  int32_t ep_square;
  int32_t fifty;
  int32_t castling_rights;
  int32_t move;
};

// Who owns what. The command thread (main: reads input, runs commands), the
// search thread (Think) and, after ics, the ICS thread (reads
// last_input_time, prints) share these; ownership changes hands only
// through the two semaphores below.
// - The flags below and the clock values of time.h: std::atomic<int>, read
//   and written relaxed by any thread; nothing else is published by them.
// - The undo records, the history scores, the killers, the move lists
//   (move_stack, mptr), in_check and the evaluation cache are per thread:
//   each thread makes its moves (the search's, the user's, the tries of
//   reading one) on records of its own and generates and orders moves in
//   storage of its own.
// - gp and its records (the command thread's ring, game_undo, and the
//   whole history, game.h): the command thread's, which reads and changes
//   them holding one semaphore: parse_cmd_sem for new, setboard, undo,
//   remove and the console commands, parse_move_sem for usermove and the UCI
//   position. The search thread touches them only holding both: to copy gp
//   and its records when a search starts, and to play its move (whose record
//   it writes into game_undo and the history).
// - The search's state: its copy of gp, last_pv, the lines (last_lines,
//   iterate.h), the statistics, the transposition tables and the book:
//   owned by whoever holds
//   parse_cmd_sem, the search thread from the copy of gp until it is idle
//   again (pondering included), else the command thread (new clears the
//   tables; book, bench and the other console commands use the tables). A
//   command that needs it waits for the search, and stops a ponder search
//   first.
// - The helper threads of a parallel search (smp.h) run only while the
//   thread that owns the search state is inside Iterate: woken by a
//   semaphore each, they copy the root from a record written before the
//   wake-up, search with state of their own and the shared tables, and
//   read only the flags; Iterate raises helpers_stop and waits until every
//   one has stopped before it returns, so none touches the tables or a
//   position afterwards.
// - The transposition tables are shared by the threads of one search
//   (the search thread and its helpers), which probe and store the same
//   slots at once without a lock: the accepted race. Every word of a slot
//   and of hash_sig is read and written alone as a relaxed atomic, and a
//   slot keeps its key XOR its data, so that a slot holding the words of
//   two stores fails the key test (a lost hit, never a wrong entry). A
//   signature byte lost between two stores costs a hit as well, and the
//   replacement rule may decide on a depth another store is replacing.
//   Clearing and resizing happen only when no search runs, by the thread
//   that owns the tables: the threads it starts to zero slices of them have
//   all finished (a semaphore each) before the clear returns. Whether the
//   tables are clean is a relaxed flag that every store lowers.
// - A UCI go's record (uci_go, its searchmoves included): the command
//   thread fills it, under parse_move_sem, before it asks for the search,
//   and again only once uci_searching reads 0 and it has taken and given
//   back parse_cmd_sem, which the search thread holds until its bestmove is
//   out.
// - Reading and writing moves (ParseMove, BufferMoveText, DrawBoard) uses
//   local move lists, so usermove can read a move on gp while a search runs.
// - A search is asked for by adding to search_requests and posting
//   start_search_sem; a change of the game calls all earlier ones off by
//   raising game_epoch and clearing search_requests. Both happen under
//   parse_move_sem, where the search thread also takes its request (and
//   copies gp) and decides whether to play its move: a search is never
//   started, nor its move played, for a game that moved on meanwhile.
// - Each request names the front end's job (think.h), which the search
//   thread runs holding parse_cmd_sem: the search, then what the front end
//   does with it (play the move and ponder, or print a bestmove). While it
//   runs, the search hands its lines to the reporter of the front end that
//   speaks (report.h), read anew at every event. search_busy says the search
//   thread holds parse_cmd_sem; it and every flag a command waits on are
//   announced when they change (AnnounceChange), so that waiting never polls.
// - The search thread takes parse_cmd_sem before parse_move_sem; the
//   command thread holds one at a time, so they never wait in a cycle.
// - Output goes through Print and its relatives, which hold a mutex of
//   their own. The start-up tables are filled before the search thread
//   starts, and the transposition tables are made before the first post of
//   start_search_sem.
extern Position gp;
// The per-thread arrays are constinit: no thread-local initialisation to
// test on every access from another unit (g++'s undefined-behaviour
// sanitizer also misreads that test as a null address).
// This thread's move lists: every thread that searches or generates into
// them sets mptr[0] = move_stack first (the command thread at start-up, the
// search thread and the helper threads when they start).
extern thread_local constinit Move move_stack[MOVE_STACK_SIZE + MOVE_STACK_SLACK];
extern thread_local constinit Move* mptr[MAX_PLY];
// This thread's undo records, a ring indexed by the move_index a move was made at.
extern thread_local constinit UndoRecord undo[UNDO_SIZE];
constexpr int RingSlot(int move_index) { return move_index & (UNDO_SIZE - 1); }
inline UndoRecord& UndoAt(int move_index) { return undo[RingSlot(move_index)]; }
// Copies from one ring to another the records a position at move_index may
// read: the last MAX_LOOKBACK below it.
inline void CopyRecentRecords(UndoRecord* to, const UndoRecord* from, int move_index) {
  for (int i = move_index > MAX_LOOKBACK ? move_index - MAX_LOOKBACK : 0; i < move_index; i++)
    to[RingSlot(i)] = from[RingSlot(i)];
}
// The command thread's ring (set at start-up), which holds gp's latest records.
extern UndoRecord* game_undo;
// The history scores that order quiet moves.
extern thread_local constinit int32_t history[64][64];

// Flags read and written by more than one thread (relaxed single words).
extern std::atomic<int> xboard;
extern std::atomic<int> pondering_ok;
extern std::atomic<int> abort_search;
// A ponder search is running (the name is the historical one: the GUI's
// analysis is analyze_mode below).
extern std::atomic<int> analysis_mode;
extern std::atomic<int> game_over;
extern std::atomic<int> force_mode;
// The search prints none of its own commentary (window changes, the
// statistics block): a batch job of many searches reports only what they found.
extern std::atomic<int> quiet_search;
extern std::atomic<int> predicted_move;
extern std::atomic<int> last_input_time;
extern std::atomic<int> ics;
extern std::atomic<int> book_ok;
// sd's depth: the deepest iteration of the XBoard and console searches
// (DEFAULT_MAX_DEPTH until sd sets another), which they pass to Iterate in
// their limits when they start.
extern std::atomic<int> max_depth;
constexpr int DEFAULT_MAX_DEPTH = 50;
extern std::atomic<int> opponent_is_computer;
// The GUI's analysis mode (analyze .. exit): the search thread searches the
// game position without end and plays nothing. Not to be confused with
// analysis_mode, which means a ponder search is running.
extern std::atomic<int> analyze_mode;
// Thinking lines reach the GUI (post, the default) or the log only (nopost).
extern std::atomic<int> post_thinking;
// The session speaks UCI (its first command was uci): the UCI front end's
// replies alone reach standard output, and the GUI, not the engine, ends
// games by the rules.
extern std::atomic<int> uci_mode;
// Searches asked for and not yet started, and the count of the game's
// changes that call every earlier search off (new, setboard, undo, remove,
// force, result and the user's moves). Both change only under parse_move_sem.
extern std::atomic<int> search_requests;
extern std::atomic<int> game_epoch;

// parse_cmd_sem: the game position is being copied or replaced, and the
// search's state is in use. parse_move_sem: a move is being played on gp.
// start_search_sem: one post starts one search.
extern std::counting_semaphore<> parse_cmd_sem;
extern std::counting_semaphore<> parse_move_sem;
extern std::counting_semaphore<> start_search_sem;

extern FILE* log_file;
extern FILE* book_file;

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0";
constexpr const char* BOOK_NAME = "book.dat";

inline int Relaxed(const std::atomic<int>& flag) { return flag.load(std::memory_order_relaxed); }
inline void SetFlag(std::atomic<int>& flag, int value) { flag.store(value, std::memory_order_relaxed); }
// A ponder search or the GUI's analysis: no clock, no book, no game-over
// test at the root, and a single legal move is searched too.
inline bool OpenEndedSearch() { return Relaxed(analysis_mode) || Relaxed(analyze_mode); }

// Counters of one search; the node counters are 64-bit so that long analyses
// never wrap them.
struct SearchStats {
  uint64_t nodes;
  uint64_t qnodes;
  int32_t start_time;
  int32_t nodes_since_check;
  int32_t root_fail_low;
  uint64_t hash_probes;
  uint64_t hash_hits;
  uint64_t hash_fail_highs;
  uint64_t hash_fail_lows;
  uint64_t hash_exact;
  uint64_t fail_highs;
  uint64_t fail_highs_first;
  uint64_t qsearch_prunes;
  uint64_t pp_extensions;
  uint64_t recapture_extensions;
  uint64_t one_reply_extensions;
  uint64_t check_extensions;
  int32_t iteration_depth;
  // The deepest ply the search of the best move reached.
  int32_t max_ply;
  // The deepest ply the iteration running (or the last one) reached, over
  // all its root moves and window re-searches.
  int32_t iteration_max_ply;
};

// The principal variation of the running or last search; its first move is the one to play.
extern Line last_pv;
// The line this thread's search follows and improves: last_pv, but for a
// helper thread, which keeps a line of its own.
extern thread_local constinit Line* pv_line;

// Threads a search uses (threads=N): the search thread, or whichever thread
// runs a batch search, and N - 1 helper threads.
constexpr int MAX_THREADS = 256;
extern std::atomic<int> search_threads;
// The processors the machine has (at most MAX_THREADS), as many threads as a search may use.
int MachineCores();
// Starts body(arg) on a thread of its own, never joined; false when the
// system has no thread to give (a process or memory limit reached). Every
// thread the engine starts is started here (but the workers of
// vantrel-par's start-up loop, which its OpenMP runtime starts).
bool StartThread(void (*body)(int), int arg);
// This thread's place in a search: 0 for the main search, 1 .. N - 1 for the helpers.
extern thread_local constinit int helper_index;
// Raised once the main search has stopped: the helpers end their search.
extern std::atomic<int> helpers_stop;
inline bool SearchStopped() { return Relaxed(abort_search) || Relaxed(helpers_stop); }
// in_check[p]: the side to move at ply p is in check (this thread's search).
extern thread_local constinit int32_t in_check[MAX_PLY];
