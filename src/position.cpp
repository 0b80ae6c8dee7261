// Piece placement, Zobrist keys and their generator, game stage, FEN set-up and the board diagram.
#include "position.h"

#include <cstring>
#include <string>

#include "attack.h"
#include "bitmaps.h"
#include "output.h"

// Sets up a chess position and keeps its parallel views in step: the board array, the piece and
// occupancy bitboards, the hash key and the non-pawn material. InitPieceValues and InitZobristKeys
// fill the shared tables and must run before a position is built, or material and keys come out as
// zero. SetPosition then reads a FEN into a local position, derives the remaining fields with the
// Compute functions and copies it out only when every check passes. AddPiece and ClearPiece adjust
// the same fields one piece at a time. Piece codes run from -6 to 6, positive for white, so tables
// by piece are indexed by code + 6.
int32_t piece_vals[13];

// Row 6 belongs to the empty code and is never given keys, so it stays zero. The named references
// below are views of single rows: white pawns are row 7, black pawns row 5.
uint64_t zobrist_pieces[13][64];
uint64_t (&zobrist_wp)[64] = zobrist_pieces[6 + PAWN];
uint64_t (&zobrist_bp)[64] = zobrist_pieces[6 - PAWN];
uint64_t (&zobrist_wr)[64] = zobrist_pieces[6 + ROOK];
uint64_t (&zobrist_br)[64] = zobrist_pieces[6 - ROOK];
uint64_t (&zobrist_wn)[64] = zobrist_pieces[6 + KNIGHT];
uint64_t (&zobrist_bn)[64] = zobrist_pieces[6 - KNIGHT];
uint64_t (&zobrist_wb)[64] = zobrist_pieces[6 + BISHOP];
uint64_t (&zobrist_bb)[64] = zobrist_pieces[6 - BISHOP];
uint64_t (&zobrist_wq)[64] = zobrist_pieces[6 + QUEEN];
uint64_t (&zobrist_bq)[64] = zobrist_pieces[6 - QUEEN];
uint64_t (&zobrist_wk)[64] = zobrist_pieces[6 + KING];
uint64_t (&zobrist_bk)[64] = zobrist_pieces[6 - KING];
uint64_t zobrist_ep[65];
uint64_t zobrist_cr[16];
uint64_t zobrist_ptm[2];

// Kings have no bitboard among the ten; their squares are kept in white_king and black_king
// instead.
static_assert(offsetof(Position, white_pawns) + 9 * sizeof(uint64_t) == offsetof(Position, black_queens),
              "the ten piece bitboards must be contiguous for PieceBoard");

// Both colours get the same positive value, so a black piece's value is added to black_material
// without a change of sign. The king's 0 keeps it out of the material sums.
void InitPieceValues() {
  static constexpr int32_t by_type[7] = {0, 100, 400, 400, 600, 1000, 0};
  for (int code = -6; code <= 6; code++) piece_vals[code + 6] = by_type[code < 0 ? -code : code];
}

// An additive lagged generator: each call adds one element of a 55-word state to another, modulo
// 2^32, and steps both indices down, wrapping from 0 to 54. The first call computes y[54] +=
// y[23]. The seed is constant, so every run gives the same sequence, and an extra call anywhere
// before InitZobristKeys would shift all its keys.
uint32_t Random32() {
  static constexpr uint32_t x[55] = {0x5414d5f4, 0xb3935330, 0xd0773e27, 0xac62a182, 0x5db20c92, 0xc1e618ac, 0xd003926a,
                                     0x171fa3b3, 0x9ad12101, 0x762172c1, 0xbc5d9dc3, 0x07b72a70, 0x6e5ac890, 0xf7be54d1,
                                     0x0d6332fa, 0x56ba8fbe, 0xeba585ec, 0x571421c5, 0x96b3c079, 0x12eb9b92, 0xc07c0978,
                                     0x0700c5bd, 0x31a43513, 0x74eba4aa, 0x4ec55db5, 0x2c91c2e9, 0x208771f6, 0x304ee204,
                                     0x1e004673, 0xf3ac22f9, 0xa8561feb, 0xded13435, 0xd03e7513, 0xdae66bc2, 0x01c20be1,
                                     0x46638997, 0xfb26ce62, 0x01f87fc3, 0xc0016099, 0x44429270, 0xb04f4481, 0xf31b8ad7,
                                     0x86dd7a46, 0x03e72091, 0x96a22589, 0x74dcb7d4, 0x12d0fc03, 0x474a16e8, 0x2ff5717c,
                                     0x54bded92, 0x783a9487, 0xe767978c, 0x3052d5cd, 0x16eca191, 0x8eaf6d15};
  static uint32_t y[55];
  static int j, k, init = 1;
  if (init) {
    init = 0;
    std::memcpy(y, x, sizeof y);
    j = 23;
    k = 54;
  }
  y[k] += y[j];
  uint32_t result = y[k];
  if (--j < 0) j = 54;
  if (--k < 0) k = 54;
  return result;
}

// Two statements fix which draw becomes the high half; within one expression the order of the two
// calls would be unspecified.
uint64_t RandomBitmap() {
  uint64_t high = Random32();
  uint64_t low = Random32();
  return (high << 32) | low;
}

// The key order is fixed: book files store keys made from it.
void InitZobristKeys() {
  // Each square draws twelve piece keys and then its en-passant key. The tables are listed rook,
  // knight, bishop, which is not the order of the piece codes, so looping over the rows of
  // zobrist_pieces instead would change the keys.
  for (int sq = 0; sq < 64; sq++) {
    uint64_t* tables[12] = {zobrist_wp, zobrist_bp, zobrist_wr, zobrist_br, zobrist_wn, zobrist_bn,
                            zobrist_wb, zobrist_bb, zobrist_wq, zobrist_bq, zobrist_wk, zobrist_bk};
    for (uint64_t* t : tables) t[sq] = RandomBitmap();
    zobrist_ep[sq] = RandomBitmap();
  }
  for (int i = 0; i < 16; i++) zobrist_cr[i] = RandomBitmap();
  zobrist_ptm[0] = RandomBitmap();
  zobrist_ptm[1] = RandomBitmap();
  // The slot past the 64 squares is drawn last, after the castling and side keys; moving it into
  // the loop above would change every key drawn after it.
  zobrist_ep[64] = RandomBitmap();
}

namespace {}  // namespace

// The square must be empty: bits are only set here, so a piece already there would stay in its own
// bitboard, the material and the hash key. Castling rights, side to move and en-passant square are
// left alone.
void AddPiece(Position* pos, int piece, int sq) {
  pos->board[sq] = piece;
  pos->allpieces |= bm_mask[sq];
  pos->allpieces90 |= bm_mask[rotated90_map[sq]];
  pos->allpieces45 |= bm_mask[rotated45_map[sq]];
  pos->allpieces315 |= bm_mask[rotated315_map[sq]];
  int type = piece > 0 ? piece : -piece;
  if (piece > 0)
    pos->white_pieces |= bm_mask[sq];
  else
    pos->black_pieces |= bm_mask[sq];
  // A king is recorded by its square alone, and pawns are left out of the material, as in
  // ComputeMaterial.
  if (type != KING) *PieceBoard(pos, piece) |= bm_mask[sq];
  pos->hash_key ^= PieceKey(piece, sq);
  if (type == KING) {
    if (piece > 0)
      pos->white_king = sq;
    else
      pos->black_king = sq;
  } else if (type != PAWN) {
    if (piece > 0)
      pos->white_material += PieceVal(piece);
    else
      pos->black_material += PieceVal(piece);
  }
}

// The square must hold a piece, since the occupancy maps are toggled rather than cleared. Only the
// piece's own key leaves hash_key: when castling rights change here, their part of the key is left
// to the caller. A removed king's square field keeps its old value until AddPiece sets it.
void ClearPiece(Position* pos, int sq) {
  int piece = pos->board[sq];
  int type = piece > 0 ? piece : -piece;
  FlipOccupancy(pos, sq);
  if (piece > 0)
    pos->white_pieces &= ~bm_mask[sq];
  else
    pos->black_pieces &= ~bm_mask[sq];
  pos->hash_key ^= PieceKey(piece, sq);
  // The cases fall through on purpose: a rook loses its castling right, then its material, then
  // its bitboard bit; a pawn has only the last step; a king has only the first.
  switch (type) {
    case KING: pos->castling_rights &= rights_kept.by_square[sq]; break;
    case ROOK: pos->castling_rights &= rights_kept.by_square[sq]; [[fallthrough]];
    case KNIGHT:
    case BISHOP:
    case QUEEN:
      if (piece > 0)
        pos->white_material -= PieceVal(piece);
      else
        pos->black_material -= PieceVal(piece);
      [[fallthrough]];
    case PAWN: *PieceBoard(pos, piece) &= ~bm_mask[sq]; break;
    default: break;
  }
  pos->board[sq] = EMPTY;
}

void ComputeAllPieceBitmaps(Position* pos) {
  // The maps must start at zero because FlipOccupancy toggles bits. The bitboards by piece type
  // are not rebuilt here; ReadPlacement fills those.
  pos->white_pieces = pos->black_pieces = pos->allpieces = 0;
  pos->allpieces90 = pos->allpieces45 = pos->allpieces315 = 0;
  for (int sq = 0; sq < 64; sq++) {
    int piece = pos->board[sq];
    if (!piece) continue;
    FlipOccupancy(pos, sq);
    if (piece > 0)
      pos->white_pieces |= bm_mask[sq];
    else
      pos->black_pieces |= bm_mask[sq];
  }
}

void ComputeHashKey(Position* pos) {
  uint64_t key = 0;
  for (int sq = 0; sq < 64; sq++)
    if (pos->board[sq]) key ^= PieceKey(pos->board[sq], sq);
  key ^= zobrist_ptm[pos->player];
  key ^= zobrist_cr[pos->castling_rights];
  // The en-passant key goes in even when there is no such square, so code that updates the key
  // step by step must take that key out and put it in as well.
  key ^= zobrist_ep[pos->ep_square];
  pos->hash_key = key;
}

void ComputeMaterial(Position* pos) {
  pos->white_material = pos->black_material = 0;
  for (int sq = 0; sq < 64; sq++) {
    int piece = pos->board[sq];
    // Codes from 2 up skip the pawn. The initial position gives each side 2*400 + 2*400 + 2*600 +
    // 1000 = 3800.
    if (piece >= 2) pos->white_material += PieceVal(piece);
    if (piece <= -2) pos->black_material += PieceVal(piece);
  }
}

namespace {

// Non-pawn material of a side: below the first the game is a late endgame,
// above the second (for both sides) a middlegame.
constexpr int LATE_ENDGAME_MATERIAL = 800;
// Queen and rook (1600) are above this limit, queen and one minor piece (1400) are not.
constexpr int MIDDLEGAME_MATERIAL = 1500;

}  // namespace

// The tests run in order, so a full board early on is an opening whatever its material. One weak
// side is enough for a late endgame, while a middlegame needs both sides strong: 1600 against 700
// is a late endgame, 1600 against 1400 an endgame.
int GameStage(const Position* pos) {
  int wp = PopCnt(pos->white_pawns), bp = PopCnt(pos->black_pawns);
  int wminor = PopCnt(pos->white_knights | pos->white_bishops);
  int bminor = PopCnt(pos->black_knights | pos->black_bishops);
  if (pos->move_index <= 29 && wp >= 6 && bp >= 6 && wminor >= 2 && bminor >= 2) return OPENING;
  if (pos->white_material < LATE_ENDGAME_MATERIAL || pos->black_material < LATE_ENDGAME_MATERIAL) return LATE_ENDGAME;
  if (pos->white_material > MIDDLEGAME_MATERIAL && pos->black_material > MIDDLEGAME_MATERIAL) return MIDDLEGAME;
  return ENDGAME;
}

namespace {

// The place in the string plus one is the piece code, so the letters must stay in code order: 'n'
// gives -3 and 'N' gives 3.
int PieceFromLetter(char c) {
  static const char letters[] = "pbnrqk";
  for (int i = 0; i < 6; i++) {
    if (c == letters[i]) return -(i + 1);
    if (c == letters[i] - 'a' + 'A') return i + 1;
  }
  return EMPTY;
}

// Fills board and piece bitboards from the placement field; false unless it
// is eight '/'-separated ranks of exactly eight squares each. Characters that
// are neither a piece, a run of one to eight nor '/' are passed over.
bool ReadPlacement(Position* pos, const char* field) {
  // Squares count from a8 = 0 along each rank to h1 = 63, the order in which a FEN lists them. The
  // position must come in zeroed, as bitboard bits are only added.
  int sq = 0, ranks = 1, rank_squares = 0;
  for (const char* c = field; *c; c++) {
    if (*c == '/') {
      // A rank must be full before its '/', and a '/' after the eighth rank fails as well.
      if (rank_squares != 8 || ++ranks > 8) return false;
      rank_squares = 0;
      continue;
    }
    int piece = PieceFromLetter(*c);
    int run = (*c >= '1' && *c <= '8') ? *c - '0' : 0;
    if (!piece && !run) continue;
    // Checked per rank, so the board is never written past.
    rank_squares += piece ? 1 : run;
    if (rank_squares > 8) return false;
    if (!piece) {
      for (int i = 0; i < run; i++) pos->board[sq++] = EMPTY;
      continue;
    }
    pos->board[sq] = piece;
    if (piece == KING) pos->white_king = sq;
    if (piece == -KING) pos->black_king = sq;
    if (piece != KING && piece != -KING) *PieceBoard(pos, piece) |= bm_mask[sq];
    sq++;
  }
  return ranks == 8 && rank_squares == 8;
}

// Counted on the board because the king squares cannot tell: a missing king leaves 0, which is
// also a8, and a second king overwrites the first.
bool OneKingEach(const Position* pos) {
  int white = 0, black = 0;
  for (int piece : pos->board) {
    white += piece == KING;
    black += piece == -KING;
  }
  return white == 1 && black == 1;
}

// Drops castling rights whose king and rook are not on their home squares and
// an en-passant square that no double step can have made: move generation
// trusts both, and would otherwise conjure a rook or capture a pawn that is
// not there.
void DropImpossibleRights(Position* pos) {
  for (const Castling& c : castlings)
    if (!CastlingMenAtHome(pos, c)) pos->castling_rights &= ~c.right;
  int ep = pos->ep_square;
  if (ep == NO_SQUARE) return;
  bool white = pos->player == WHITE;
  // With white to move and ep = 20 (e6), the black pawn must stand on 28 (e5), and both e6 and its
  // start square 12 (e7) must be empty.
  int pawn_sq = white ? ep + 8 : ep - 8, start_sq = white ? ep - 8 : ep + 8;
  bool made_by_double_step = Row(ep) == (white ? 2 : 5) && pos->board[ep] == EMPTY && pos->board[start_sq] == EMPTY &&
                             pos->board[pawn_sq] == (white ? -PAWN : PAWN);
  if (!made_by_double_step) pos->ep_square = NO_SQUARE;
}

}  // namespace

// Returns the text after the en-passant field, empty if there is none, or nullptr on failure, with
// pos then untouched. The result points into a buffer of this thread that the next call
// overwrites, so it must be used or copied before that.
const char* SetPosition(Position* pos, const char* fen) {
  static thread_local std::string copy;
  copy = fen;
  char* text = copy.data();
  char* blank = std::strchr(text, ' ');
  if (!blank) {
    std::string msg = std::string("very early exit from settspos [fen=") + fen + "]\n";
    Print(PRINT_NOT_TO_GUI, msg.c_str());
    return nullptr;
  }
  *blank = '\0';
  Position s{};
  if (!ReadPlacement(&s, text)) {
    Print(PRINT_NOT_TO_GUI, "early exit in settspos (piece placement)");
    return nullptr;
  }
  // Generation, make and the legality test each follow one king per side.
  if (!OneKingEach(&s)) {
    Print(PRINT_NOT_TO_GUI, "early exit in settspos (not one king a side)");
    return nullptr;
  }
  char side = blank[1];
  if (side == 'w' || side == 'W')
    s.player = WHITE;
  else if (side == 'b' || side == 'B')
    s.player = BLACK;
  else {
    Print(PRINT_NOT_TO_GUI, "early exit in settspos (player)");
    return nullptr;
  }
  // The side field is one character and one blank wide.
  char* castling = blank[2] ? blank + 3 : nullptr;
  // The castling field must be followed by a blank, so a FEN that ends right after it is refused.
  char* castling_end = castling ? std::strchr(castling, ' ') : nullptr;
  if (!castling_end) {
    Print(PRINT_NOT_TO_GUI, "early exit in settspos (castling rights)");
    return nullptr;
  }
  // Characters that match no right, such as '-', add nothing.
  for (char* c = castling; c < castling_end; c++)
    for (const Castling& k : castlings)
      if (*c == k.fen_letter) s.castling_rights |= k.right;
  char* ep = castling_end + 1;
  char* ep_end = std::strchr(ep, ' ');
  char* rest = ep_end ? ep_end + 1 : ep + std::strlen(ep);
  if (ep_end) *ep_end = '\0';
  s.ep_square = NO_SQUARE;
  // "e3" gives 4 + 5 * 8 = 44; "-" or anything else off the board leaves NO_SQUARE.
  if (ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8') s.ep_square = (ep[0] - 'a') + ('8' - ep[1]) * 8;
  // This has to come before ComputeHashKey, which mixes in the castling rights and the en-passant
  // square; otherwise equal positions could get different keys.
  DropImpossibleRights(&s);
  ComputeAllPieceBitmaps(&s);
  ComputeHashKey(&s);
  ComputeMaterial(&s);
  // A king that could be taken has no move to answer with: no game reaches it.
  int exposed_king = s.player == WHITE ? s.black_king : s.white_king;
  if (Attacked(&s, exposed_king, s.player)) {
    Print(PRINT_NOT_TO_GUI, "early exit in settspos (side not to move is in check)");
    return nullptr;
  }
  // Needs the material computed above. move_index is still 0 here, so a set-up position with
  // enough pawns and minor pieces counts as an opening.
  s.game_stage = GameStage(&s);
  *pos = s;
  return rest;
}

void DrawBoard(const Position* pos) {
  static const char white_letters[] = "-PBNRQK";
  static const char black_letters[] = "-pbnrqk";
  std::string out = "\n";
  for (int row = 0; row < 8; row++) {
    for (int file = 0; file < 8; file++) {
      int piece = pos->board[row * 8 + file];
      // An empty square has code 0 and prints the '-' that leads both strings.
      out += piece >= 0 ? white_letters[piece] : black_letters[-piece];
      out += ' ';
    }
    if (row == 2) out += pos->player == WHITE ? "     white to move" : "     black to move";
    if (row == 3) {
      if (pos->ep_square == NO_SQUARE) {
        out += "     no ep";
      } else {
        out += "     ep=";
        // The reverse of the reading in SetPosition: 44 is file 4 and row 5, printed as "e3".
        out += static_cast<char>('a' + File(pos->ep_square));
        out += static_cast<char>('8' - Row(pos->ep_square));
      }
    }
    if (row == 4) {
      if (!pos->castling_rights) {
        out += "     no castling rights";
      } else {
        out += "     castling=";
        for (const Castling& c : castlings)
          if (pos->castling_rights & c.right) out += c.fen_letter;
      }
    }
    out += '\n';
  }
  out += '\n';
  Print(PRINT_NOT_TO_GUI, out.c_str());
}
