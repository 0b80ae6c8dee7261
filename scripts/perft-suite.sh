#!/usr/bin/env bash
# Counts the perft suite through the engine's console (setboard, then perft)
# and compares every count with the suite's: the check of a build that runs
# only under an emulator, where the unit tests are not built.
#
#   scripts/perft-suite.sh [options]
#     --engine "CMD"     the program, with any emulator before it, e.g.
#                        "qemu-aarch64 build-arm/vantrel" (default: build/vantrel)
#     --suite FILE       the EPD suite, ";D1 N ;D2 N ..." after each FEN
#                        (default: $VANTREL_DATA_DIR/perft/perftsuite.epd,
#                        VANTREL_DATA_DIR defaulting to ../shared/data)
#     --max-count N      each position to the last depth whose count is at most
#                        N (default: 3000000, as the suite's unit test)
#
# Exit status: 0 when every count agrees, 1 when one does not or the suite
# cannot be read.
set -uo pipefail

engine=build/vantrel
suite="${VANTREL_DATA_DIR:-../shared/data}/perft/perftsuite.epd"
max_count=3000000
while [ $# -gt 0 ]; do
  case "$1" in
    --engine) engine=$2; shift 2 ;;
    --suite) suite=$2; shift 2 ;;
    --max-count) max_count=$2; shift 2 ;;
    *) echo "unknown option $1"; exit 1 ;;
  esac
done
[ -r "$suite" ] || { echo "FAIL: cannot read the perft suite $suite"; exit 1; }

# The engine's commands and the counts it must print, in the same order.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v max="$max_count" -v cmds="$work/commands" -v want="$work/expected" '
  NF == 0 { next }
  {
    n = split($0, field, ";")
    fen = field[1]; sub(/[ \t]+$/, "", fen)
    depth = 0
    for (i = 2; i <= n; i++) {
      split(field[i], dc, " ")
      if (dc[2] + 0 > max) break
      depth = substr(dc[1], 2) + 0
      printf "perft %d: %s\n", depth, dc[2] > want
    }
    if (depth > 0) printf "setboard %s\nperft %d\n", fen, depth > cmds
  }
  END { print "quit" > cmds }' "$suite"

# The logs go to a directory of their own; the program is found from there.
read -ra engine_words <<<"$engine"
[[ ${engine_words[-1]} = /* ]] || engine_words[-1]=$(realpath "${engine_words[-1]}")
(cd "$work" && "${engine_words[@]}" <commands) | sed -n 's/^\(perft [0-9]*: [0-9]*\);.*/\1/p' >"$work/counted"
if ! diff -u "$work/expected" "$work/counted" >"$work/diff"; then
  echo "FAIL: the perft counts of $engine differ from $suite:"
  head -20 "$work/diff"
  exit 1
fi
echo "perft suite: $(wc -l <"$work/expected") counts agree"
