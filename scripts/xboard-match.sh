#!/usr/bin/env bash
# Plays a match of Vantrel (as an XBoard engine, or as a UCI one through
# polyglot) against another XBoard engine under the real XBoard GUI on a
# virtual display, then checks the saved games: no illegal move, no time
# forfeit, no false claim, no lost engine, every game ended by a rule.
#
#   scripts/xboard-match.sh [options]
#     --engine PATH      the Vantrel program (default: build/vantrel)
#     --launcher CMD     the command that runs the program, e.g. "wine" for a
#                        Windows build (vantrel.exe); XBoard starts
#                        "CMD PATH" as the engine
#     --opponent CMD     the other engine's command (default: fairymax)
#     --games N          games, colours alternating (default: 2)
#     --tc "XBOARD ARGS" the time control as XBoard options
#                        (default: "-tc 0:10 -inc 0.1"; 40 moves in a minute
#                        is "-mps 40 -tc 1:00 -inc -1")
#     --no-ponder        both engines think only on their own time
#     --threads N        XBoard gives Vantrel N cores (cores N); the opponent
#                        does not get the command and keeps its own setting,
#                        so that Vantrel can play itself at another count
#     --engine-options "NAME=VALUE,..."
#                        XBoard sets these of Vantrel's settings at its start
#                        (-firstOptions), e.g. "Resign=1,Resign Threshold=600"
#     --uci              Vantrel plays as a UCI engine: XBoard runs polyglot,
#                        which speaks UCI to it; polyglot's talk with the
#                        engine (polyglot.log) is checked as well
#     --openings FILE    start the games from the FEN positions of FILE, one a
#                        line, each twice with the colours swapped
#     --first-opening N  begin with the Nth position of FILE (default: 1), so
#                        that matches played side by side differ
#     --out DIR          where the PGN, the debug log and the working
#                        directories go (default: a new temporary directory)
#
# Matches may run side by side, each with its own --out, started a few
# seconds apart: each finds a virtual display of its own.
#
# Exit status: 0 when every game is sound, 1 when one is not, 77 when XBoard,
# xvfb-run, the opponent or (with --uci) polyglot is missing (the test is then
# skipped). Under CI=true a missing tool gives 1 instead: CI must not pass a
# match it did not play.
set -uo pipefail

engine=build/vantrel
launcher=""
opponent=fairymax
games=2
tc="-tc 0:10 -inc 0.1"
ponder=-ponder
threads=""
engine_options=""
uci=""
openings=""
first_opening=1
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --engine) engine=$2; shift 2 ;;
    --launcher) launcher=$2; shift 2 ;;
    --opponent) opponent=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    --tc) tc=$2; shift 2 ;;
    --no-ponder) ponder=-xponder; shift ;;
    --threads) threads=$2; shift 2 ;;
    --engine-options) engine_options=$2; shift 2 ;;
    --uci) uci=yes; shift ;;
    --openings) openings=$2; shift 2 ;;
    --first-opening) first_opening=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[[ $first_opening =~ ^[1-9][0-9]*$ ]] || { echo "--first-opening takes a number from 1" >&2; exit 2; }
[[ -z $threads || $threads =~ ^[1-9][0-9]*$ ]] || { echo "--threads takes a number from 1" >&2; exit 2; }

. "$(dirname "$0")/require-tools.sh"
tools=(xboard xvfb-run xauth "${opponent%% *}")
[ -z "$launcher" ] || tools+=("${launcher%% *}")
[ -z "$uci" ] || tools+=(polyglot)
require_tools "${tools[@]}"
engine=$(realpath "$engine")
opponent_command=$opponent
[ -f "$engine" ] && { [ -n "$launcher" ] || [ -x "$engine" ]; } || { echo "no engine at $engine" >&2; exit 2; }
engine_command=$engine
[ -z "$launcher" ] || engine_command="$launcher $engine"

[ -n "$out" ] || out=$(mktemp -d)
mkdir -p "$out/vantrel" "$out/opponent" "$out/home"
out=$(realpath "$out")

# Commands the opponent does not get. Debian's Fairy-Max 5.0b crashes, about
# every other time, after a command it does not know; XBoard sends it two of
# those every game ("computer" and "result"), both only informative. With
# --threads the cores command is Vantrel's alone. Everything else reaches the
# opponent unchanged.
dropped=()
[ "$(basename "${opponent%% *}")" != fairymax ] || dropped+=(computer result)
[ -z "$threads" ] || dropped+=(cores)
filter=cat
if [ ${#dropped[@]} -gt 0 ]; then
  words=$(IFS='|'; echo "${dropped[*]}")
  filter="grep --line-buffered -v -E '^($words)( |\$)'"
fi
# The opponent runs under a watch: when it dies of a crash (a fault signal,
# not the end XBoard gives it), the watch notes it and ends XBoard at once,
# which would otherwise wait for the dead engine's clock and then hang on the
# next game. A match the opponent crashed in says nothing of Vantrel: it is
# played again (see below).
crash_note=$out/opponent-crash
# XBoard interrupts an engine that did not turn SIGINT off: the watch lives on.
cat >"$out/opponent.sh" <<WRAP
#!/bin/sh
trap : INT
$filter | $opponent
status=\$?
case \$status in
  132|134|135|136|139)
    echo "signal \$((status - 128))" >"$crash_note"
    [ "\$(cat /proc/\$PPID/comm 2>/dev/null)" != xboard ] || kill \$PPID ;;
esac
exit \$status
WRAP
chmod +x "$out/opponent.sh"
opponent=$out/opponent.sh
# Vantrel against itself: the opponent is named apart in the games' tags,
# where the score below finds Vantrel's side by its name.
names=()
case "$(basename "${opponent_command%% *}")" in
  vantrel*) names=(-sn "Opponent (self-play)") ;;
esac
# XBoard gives every engine that takes it the same number of cores.
cores=()
[ -z "$threads" ] || cores=(-smpCores "$threads")
pgn=$out/games.pgn
polyglot_log=$out/polyglot.log
# polyglot appends to its log: each match starts a new one.
rm -f "$pgn" "$polyglot_log"

first=(-fcp "$engine_command" -fd "$out/vantrel")
[ -z "$engine_options" ] || first+=(-firstOptions "$engine_options")
if [ -n "$uci" ]; then
  # XBoard starts polyglot itself for a UCI engine (-fUCI), with its default
  # adapter command plus a log of every line between polyglot and the engine.
  # polyglot starts the engine in -fd, where the engine's logs go.
  first+=(-fUCI -adapterCommand "polyglot -noini -log true -lf \"$polyglot_log\" -ec \"%fcp\" -ed \"%fd\"")
fi

# XBoard reads the positions in turn and plays each twice (-lpi -2), the
# engines swapping colours; a copy from the first position asked for lets
# matches side by side start from different ones.
start=()
if [ -n "$openings" ]; then
  [ -r "$openings" ] || { echo "cannot read $openings" >&2; exit 2; }
  tail -n +"$first_opening" "$openings" >"$out/openings.fen"
  needed=$(((games + 1) / 2))
  if [ "$(grep -c . "$out/openings.fen")" -lt "$needed" ]; then
    echo "$openings has fewer than $needed positions from position $first_opening on" >&2; exit 2
  fi
  start=(-lpf "$out/openings.fen" -lpi -2)
fi

# The GUI's own mate and material tests are off, so that the engine's result
# claims are the ones that end those games and are tested. A match the
# opponent crashed in is played again, up to MATCH_ATTEMPTS times.
MATCH_ATTEMPTS=3
for attempt in $(seq 1 $MATCH_ATTEMPTS); do
  rm -f "$pgn" "$polyglot_log" "$crash_note"
  # shellcheck disable=SC2086
  # A game that hangs must not stall the caller: each may take a quarter hour.
  HOME=$out/home timeout -k 10 $((games * 900)) xvfb-run -a -s "-screen 0 1024x768x24" xboard \
    "${first[@]}" -scp "$opponent" -sd "$out/opponent" \
    "${names[@]}" "${cores[@]}" -mg "$games" $tc $ponder "${start[@]}" \
    -sgf "$pgn" -xexit -noGUI -saveSettingsOnExit false \
    -autoCallFlag true -testLegality true -testClaims true \
    -checkMates false -materialDraws false \
    -matchPause 500 -debug -nameOfDebugFile "$out/xboard.debug" -soundProgram true \
    >"$out/xboard.out" 2>&1
  status=$?
  [ -e "$crash_note" ] || break
  echo "the opponent crashed ($(cat "$crash_note")) in attempt $attempt of $MATCH_ATTEMPTS: the match is played again"
done
cat "$out/xboard.out"
if [ -e "$crash_note" ]; then
  echo "FAIL: the opponent crashed in each of $MATCH_ATTEMPTS attempts; no match was played"; exit 1
fi
[ $status -eq 0 ] || { echo "FAIL: xboard ended with status $status"; exit 1; }
[ -s "$pgn" ] || { echo "FAIL: no games saved"; exit 1; }

fail=0
played=$(grep -c '^\[Result ' "$pgn")
if [ "$played" -ne "$games" ]; then
  echo "FAIL: $played of $games games saved"; fail=1
fi
# A game ends by a rule when its last comment names one. XBoard tests every
# claim, so an opponent's plain "Drawn game" that stands, or Vantrel's own
# "draw by rep", is a draw the rules give (the engines claimed it on the
# same move). A claim XBoard rejected names its rule too, after "False". A
# resignation and a draw both engines agreed to ("Draw agreed") end a game
# as well.
endings=$(grep -o '{[^}]*} *\(1-0\|0-1\|1/2-1/2\|\*\)' "$pgn" | sed 's/} *[-0-9/*]*$/}/')
# Engines spell the rules in either case ("White mates", "{Black Mates}").
rule='mate|repetition|by rep|50|fifty|material|drawn game|agreed|resign|adjudication'
lost='False|[Ff]orfeit|on time|[Ii]llegal'
while IFS= read -r ending; do
  if grep -Eq "$lost" <<<"$ending" || ! grep -Eiq "$rule" <<<"$ending"; then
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
# The score below counts from the side that names Vantrel: a game where no
# side or both do would be counted wrong.
named=$(awk '/^\[(White|Black) "/ && tolower($0) ~ /vantrel/ { n++ } /^\[Result / { if (n == 1) ok++; n = 0 } END { print ok + 0 }' "$pgn")
if [ "$named" -ne "$played" ]; then
  echo "FAIL: Vantrel's name is on exactly one side in only $named of $played games"; fail=1
fi

if [ -n "$uci" ] && [ ! -s "$polyglot_log" ]; then
  echo "FAIL: polyglot wrote no log"; fail=1
elif [ -n "$uci" ]; then
  # What polyglot and the engine said to each other. Each go is answered by
  # one bestmove: polyglot may stop a ponder search and send the next go at
  # once, so one search may be open at a go, never two; only a search still
  # running at quit may stay unanswered. The engine's only other lines are
  # the identification, the options, readyok and info; before uci is
  # answered, its start-up lines, from before it knew it spoke UCI, go by.
  # An "info string" is the engine reporting input it could not take.
  report=$(awk -v ponder="$ponder" '
    # The searches asked for and not yet answered, oldest first: when each
    # started (for a ponder search, when its ponderhit came), the clock it
    # had, and when it was told to stop.
    function open_searches() { return last - first }
    # Each kind of fault is reported once, with its count and first line.
    function fault(kind) { if (!faults[kind]++) example[kind] = $0 }
    { stamp = $1 * 1000 }
    / POLYGLOT FEN / { side = $5 }
    / Adapter->Engine: go( |$)/ {
      if (open_searches() > 1) fault("a go while two searches had no bestmove")
      gos++; last++
      pondering[last] = $0 ~ / ponder( |$)/; ponders += pondering[last]
      since[last] = stamp; stopped[last] = 0; clock[last] = -1
      for (i = 4; i < NF; i++) if ($i == (side == "w" ? "wtime" : "btime")) clock[last] = $(i + 1)
    }
    / Adapter->Engine: ponderhit$/ { hits++; if (open_searches()) { pondering[last] = 0; since[last] = stamp } }
    / Adapter->Engine: stop$/ { stops++; for (k = first + 1; k <= last; k++) if (!stopped[k]) stopped[k] = stamp }
    / Adapter->Engine: quit$/ { open_at_quit = open_searches(); quit = 1 }
    / Engine->Adapter: bestmove / {
      if (!open_searches()) { fault("a bestmove without a go"); next }
      k = ++first
      if (stopped[k] && stamp - stopped[k] > slowest_stop) slowest_stop = stamp - stopped[k]
      if (!pondering[k] && !stopped[k] && stamp - since[k] > longest) { longest = stamp - since[k]; longest_clock = clock[k] }
    }
    / Engine->Adapter: id name / { identified = 1 }
    / Engine->Adapter: / && identified && !/ Engine->Adapter: (id|option|uciok|readyok|info|bestmove|EOF)( |$)/ {
      fault("the engine said what is no UCI reply")
    }
    / Engine->Adapter: info string / { fault("the engine reported bad input") }
    END {
      for (f in faults) printf "FAIL: %s (%d in all), the first: %s\n", f, faults[f], example[f]
      unanswered = open_searches()
      if (unanswered > (quit ? open_at_quit : 0) || unanswered > 1) print "FAIL: " unanswered " go without a bestmove"
      if (ponder == "-ponder" && (!ponders || !hits)) print "FAIL: pondering was on, but polyglot sent " ponders + 0 " go ponder and " hits + 0 " ponderhit"
      if (ponder != "-ponder" && ponders) print "FAIL: pondering was off, but polyglot sent " ponders " go ponder"
      printf "polyglot: %d go (%d ponder), %d ponderhit, %d stop; longest move %d ms (%d ms on the clock), slowest stop %d ms\n", gos, ponders, hits, stops, longest, longest_clock, slowest_stop
    }
  ' "$polyglot_log")
  echo "$report"
  grep -q '^FAIL' <<<"$report" && fail=1
  echo "polyglot log: $polyglot_log"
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
