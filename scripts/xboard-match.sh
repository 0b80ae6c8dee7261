#!/usr/bin/env bash
# Plays a match of Vantrel against another XBoard engine under the real XBoard
# GUI on a virtual display, then checks the saved games: no illegal move, no
# time forfeit, no false claim, no lost engine, every game ended by a rule.
#
#   scripts/xboard-match.sh [options]
#     --engine PATH      the Vantrel program (default: build/vantrel)
#     --opponent CMD     the other engine's command (default: fairymax)
#     --games N          games, colours alternating (default: 2)
#     --tc "XBOARD ARGS" the time control as XBoard options
#                        (default: "-tc 0:10 -inc 0.1"; 40 moves in a minute
#                        is "-mps 40 -tc 1:00 -inc -1")
#     --no-ponder        both engines think only on their own time
#     --out DIR          where the PGN, the debug log and the working
#                        directories go (default: a new temporary directory)
#
# Exit status: 0 when every game is sound, 1 when one is not, 77 when XBoard,
# xvfb-run or the opponent is missing (the test is then skipped). Under
# CI=true a missing tool gives 1 instead: CI must not pass a match it did not
# play.
set -uo pipefail

engine=build/vantrel
opponent=fairymax
games=2
tc="-tc 0:10 -inc 0.1"
ponder=-ponder
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --engine) engine=$2; shift 2 ;;
    --opponent) opponent=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    --tc) tc=$2; shift 2 ;;
    --no-ponder) ponder=-xponder; shift ;;
    --out) out=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

# Debian puts its games, XBoard and the engines among them, outside root's PATH.
PATH=$PATH:/usr/games
for tool in xboard xvfb-run xauth "${opponent%% *}"; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ]; then
      echo "FAIL: $tool is not installed (a failure, not a skip, under CI=true)"
      exit 1
    fi
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
engine=$(realpath "$engine")
[ -x "$engine" ] || { echo "no engine at $engine" >&2; exit 2; }

[ -n "$out" ] || out=$(mktemp -d)
mkdir -p "$out/vantrel" "$out/opponent" "$out/home"
out=$(realpath "$out")

# Debian's Fairy-Max 5.0b crashes, about every other time, after a command it
# does not know; XBoard sends it two of those every game ("computer" and
# "result"), both only informative. Filtering them keeps the opponent alive;
# everything else reaches it unchanged.
if [ "$(basename "${opponent%% *}")" = fairymax ]; then
  cat >"$out/opponent.sh" <<WRAP
#!/bin/sh
grep --line-buffered -v -E '^(computer|result)( |\$)' | exec $opponent
WRAP
  chmod +x "$out/opponent.sh"
  opponent=$out/opponent.sh
fi
pgn=$out/games.pgn
rm -f "$pgn"

# The GUI's own mate and material tests are off, so that the engine's result
# claims are the ones that end those games and are tested.
# shellcheck disable=SC2086
# A game that hangs must not stall the caller: each may take a quarter hour.
HOME=$out/home timeout -k 10 $((games * 900)) xvfb-run -a -s "-screen 0 1024x768x24" xboard \
  -fcp "$engine" -fd "$out/vantrel" -scp "$opponent" -sd "$out/opponent" \
  -mg "$games" $tc $ponder \
  -sgf "$pgn" -xexit -noGUI -saveSettingsOnExit false \
  -autoCallFlag true -testLegality true -testClaims true \
  -checkMates false -materialDraws false \
  -matchPause 500 -debug -nameOfDebugFile "$out/xboard.debug" -soundProgram true \
  >"$out/xboard.out" 2>&1
status=$?
cat "$out/xboard.out"
[ $status -eq 0 ] || { echo "FAIL: xboard ended with status $status"; exit 1; }
[ -s "$pgn" ] || { echo "FAIL: no games saved"; exit 1; }

fail=0
played=$(grep -c '^\[Result ' "$pgn")
if [ "$played" -ne "$games" ]; then
  echo "FAIL: $played of $games games saved"; fail=1
fi
# A game ends by a rule when its last comment names one. XBoard tests every
# claim, so an opponent's plain "Drawn game" that stands is a draw the rules
# give (the engines claimed it on the same move).
endings=$(grep -o '{[^}]*} *\(1-0\|0-1\|1/2-1/2\|\*\)' "$pgn" | sed 's/} *[-0-9/*]*$/}/')
rule='mate|Stalemate|stalemate|repetition|50|fifty|material|Drawn game|resign|adjudication'
while IFS= read -r ending; do
  if ! grep -Eq "$rule" <<<"$ending"; then
    echo "FAIL: a game ended by $ending"; fail=1
  fi
done <<<"$endings"
if [ "$(grep -c . <<<"$endings")" -ne "$played" ]; then
  echo "FAIL: a game has no ending comment"; fail=1
fi
if grep -Eq 'Error|error writing|exited|died|illegal move|Illegal move' "$out/xboard.out"; then
  echo "FAIL: XBoard reported an error"; fail=1
fi
# Any command Vantrel could not take shows as an error reply in the debug log.
if grep -E '^[0-9]+ <first : (Error|Illegal move)' "$out/xboard.debug" | grep -q .; then
  grep -E '^[0-9]+ <first : (Error|Illegal move)' "$out/xboard.debug" | head -5
  echo "FAIL: Vantrel refused a command of the GUI"; fail=1
fi

# The score from Vantrel's side, found by name in each game's tags (the
# program's file name, or the name it announces, in any case).
awk -v games="$played" '
  /^\[White "/ { white = (tolower($0) ~ /vantrel/) }
  /^\[Result "/ {
    r = $2; gsub(/[]"]/, "", r)
    if (r == "1/2-1/2") { d++ } else if ((r == "1-0") == white) { w++ } else if (r == "1-0" || r == "0-1") { l++ }
  }
  END { printf "vantrel: %d wins, %d draws, %d losses of %d games: %.1f%%\n", w, d, l, games, games ? 100 * (w + d / 2) / games : 0 }
' "$pgn"
echo "games: $pgn"
[ $fail -eq 0 ] && echo "all games sound"
exit $fail
