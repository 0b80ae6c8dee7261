#!/usr/bin/env bash
# Plays a tournament of XBoard matches side by side, each through
# scripts/xboard-match.sh, and fits every player's Elo to the games of the
# sound ones with the ratings tool (build/ratings).
#
#   scripts/calibrate.sh --pairings FILE [options]
#     --pairings FILE    the matches to play, one pairing a line (see below)
#     --out DIR          where each match, the games and the table go
#                        (default: a new temporary directory); a DIR used
#                        before keeps its sound matches, which are not played
#                        again, so that a tournament can be resumed or grown
#     --jobs J           matches at once (default: the processors / 2, since
#                        each match runs two engines)
#     --chunk N          games per match, even (default: 20): a pairing of
#                        more games is split into matches of N that run side
#                        by side from different openings
#     --tc "XBOARD ARGS" the time control (default: "-tc 0:10 -inc 0.1")
#     --openings FILE    the start positions, one FEN a line, each played
#                        twice with the colours swapped (default:
#                        ../shared/data/openings/twic0920-8ply.fen beside the
#                        repository); every pairing plays the same ones
#     --first-opening N  begin with the Nth position (default: 1)
#     --anchor "NAME=ELO" the player held fixed (default: "Fairy-Max 5.0b=1940")
#     --max-load L       start no match while the load average of the last
#                        minute is above L (default: no limit)
#     --ratings PATH     the ratings tool (default: build/ratings)
#
# A pairing line has four fields, parted by "|":
#
#   NAME = COMMAND | XBOARD ARGS | NAME = COMMAND | GAMES
#
# the first engine's name and command, XBoard arguments for the first engine
# (e.g. -firstOptions UCI_LimitStrength=1,UCI_Elo=1500; may be empty), the
# opponent's name and command, and the number of games, even. The names are
# the players of the table. Blank lines and lines from # on are passed over.
# A first engine that is a Vantrel program (a file whose name begins with
# vantrel) is the match script's --engine; any other runs from a small
# wrapper under the PGN name "vantrel-seat", which the match script's check
# of the first engine's name takes, and its games are renamed after the
# match like every other; the wrapper keeps XBoard's informative commands
# from it (see run_match). A command holding a "|" goes in a script of its
# own. The opponent is the match script's --opponent, so
# that Fairy-Max, whose crashes the match script watches for and plays
# again, is best given there. The extra XBoard arguments reach XBoard
# through the match script's --tc, split at spaces: a word cannot hold one.
#
# Pondering is off in every match: matches side by side must not take each
# other's time. A match whose games are not all sound (the match script's
# checks: no illegal move, no time forfeit, no false claim, no lost engine)
# is reported and left out of the table.
#
# Exit status: 0 when every match was sound, 1 when one was not, 2 for
# wrong arguments.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
pairings=""
out=""
jobs=$(($(nproc) / 2))
[ "$jobs" -ge 1 ] || jobs=1
chunk=20
tc="-tc 0:10 -inc 0.1"
openings=$root/../shared/data/openings/twic0920-8ply.fen
first_opening=1
anchor="Fairy-Max 5.0b=1940"
max_load=""
ratings=$root/build/ratings
while [ $# -gt 0 ]; do
  case "$1" in
    --pairings) pairings=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --chunk) chunk=$2; shift 2 ;;
    --tc) tc=$2; shift 2 ;;
    --openings) openings=$2; shift 2 ;;
    --first-opening) first_opening=$2; shift 2 ;;
    --anchor) anchor=$2; shift 2 ;;
    --max-load) max_load=$2; shift 2 ;;
    --ratings) ratings=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[ -n "$pairings" ] && [ -r "$pairings" ] || { echo "--pairings FILE is needed, and readable" >&2; exit 2; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "--jobs takes a number from 1" >&2; exit 2; }
[[ $chunk =~ ^[1-9][0-9]*$ ]] && [ $((chunk % 2)) -eq 0 ] || { echo "--chunk takes an even number" >&2; exit 2; }
[[ $first_opening =~ ^[1-9][0-9]*$ ]] || { echo "--first-opening takes a number from 1" >&2; exit 2; }
[ -z "$max_load" ] || [[ $max_load =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "--max-load takes a number" >&2; exit 2; }
[ -r "$openings" ] || { echo "cannot read $openings" >&2; exit 2; }
openings=$(realpath "$openings")
[ -x "$ratings" ] || { echo "no ratings tool at $ratings (build it: cmake --build build)" >&2; exit 2; }
positions=$(grep -c . "$openings")

[ -n "$out" ] || out=$(mktemp -d)
mkdir -p "$out/matches" "$out/games"
out=$(realpath "$out")

# Seconds between two match starts: each match's xvfb-run looks for a free
# display, and two that look at once may pick the same.
START_GAP=3
# How often a wait for the load looks again, in seconds.
LOAD_POLL=30

trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$1"; }

# A command whose program is given by a relative path, made absolute: the
# engines run in working directories of their own.
absolute_command() {
  local program=${1%% *} rest=""
  [ "$program" = "$1" ] || rest=" ${1#* }"
  if [[ $program == */* ]] && [ -e "$program" ]; then program=$(realpath "$program"); fi
  echo "$program$rest"
}

# The matches: one line each, "pairing chunk games first-opening", and the
# pairings' fields in arrays by pairing number.
first_names=() first_commands=() first_args=() opponent_names=() opponent_commands=()
matches=()
line_number=0
pairing=0
while IFS= read -r line || [ -n "$line" ]; do
  line_number=$((line_number + 1))
  line=${line%%#*}
  [ -n "$(trim "$line")" ] || continue
  IFS='|' read -r first args opponent games extra <<<"$line"
  games=$(trim "${games:-}")
  if [ -n "${extra:-}" ] || [[ ${first:-} != *=* ]] || [[ ${opponent:-} != *=* ]] || ! [[ $games =~ ^[1-9][0-9]*$ ]] ||
    [ $((games % 2)) -ne 0 ]; then
    echo "$pairings:$line_number: expected NAME = COMMAND | XBOARD ARGS | NAME = COMMAND | GAMES (even)" >&2; exit 2
  fi
  pairing=$((pairing + 1))
  first_names[pairing]=$(trim "${first%%=*}")
  first_commands[pairing]=$(absolute_command "$(trim "${first#*=}")")
  first_args[pairing]=$(trim "$args")
  opponent_names[pairing]=$(trim "${opponent%%=*}")
  opponent_commands[pairing]=$(absolute_command "$(trim "${opponent#*=}")")
  for name in "${first_names[pairing]}" "${opponent_names[pairing]}"; do
    [[ -n $name && $name != *[\"\\]* ]] || { echo "$pairings:$line_number: a name is empty or holds a quote or backslash" >&2; exit 2; }
  done
  if [ "${first_names[pairing]}" = "${opponent_names[pairing]}" ]; then
    echo "$pairings:$line_number: the two players need names of their own" >&2; exit 2
  fi
  if [ $((first_opening - 1 + games / 2)) -gt "$positions" ]; then
    echo "$pairings:$line_number: $games games need $((games / 2)) positions from position $first_opening on; $openings has $positions" >&2
    exit 2
  fi
  for ((played = 0, c = 1; played < games; played += chunk, c++)); do
    n=$((games - played < chunk ? games - played : chunk))
    matches+=("$pairing $c $n $((first_opening + played / 2))")
  done
done <"$pairings"
[ ${#matches[@]} -gt 0 ] || { echo "$pairings holds no pairing" >&2; exit 2; }

# Everything that makes a match what it is: a match directory whose record
# says the same was played already.
match_spec() {
  local p=$1 n=$2 start=$3
  printf '%s\n' "${first_names[p]}" "${first_commands[p]}" "${first_args[p]}" "${opponent_names[p]}" \
    "${opponent_commands[p]}" "$n" "$start" "$tc" "$openings"
}

# The games of a sound match with the players' names of its pairing: the
# side the match script found Vantrel on (the first engine) and the other.
rename_games() {
  local p=$1 from=$2 to=$3
  awk -v first="${first_names[p]}" -v second="${opponent_names[p]}" '
    /^\[(White|Black) "/ {
      tag = substr($0, 2, index($0, " ") - 2)
      print "[" tag " \"" (tolower($0) ~ /vantrel/ ? first : second) "\"]"
      next
    }
    { print }
  ' "$from" >"$to"
}

# Plays match chunk c of pairing p: n games from position start on.
run_match() {
  local p=$1 c=$2 n=$3 start=$4 dir=$5
  local engine=${first_commands[p]} extra=${first_args[p]}
  local first_word=${engine%% *}
  if [ "$engine" != "$first_word" ] || [ ! -x "$first_word" ] || [[ $(basename "$first_word") != vantrel* ]]; then
    # XBoard's two commands that only inform ("computer", "result") are
    # kept from it, as the match script keeps them from Fairy-Max: an engine
    # that does not know them answers with an error, which the match script
    # would take for Vantrel refusing a command.
    cat >"$dir/first.sh" <<WRAP
#!/bin/sh
PATH=\$PATH:/usr/games
trap : INT
grep --line-buffered -v -E '^(computer|result)( |\$)' | $engine
WRAP
    chmod +x "$dir/first.sh"
    engine=$dir/first.sh
    extra="-fn vantrel-seat $extra"
  fi
  local began=$SECONDS
  "$here/xboard-match.sh" --engine "$engine" --opponent "${opponent_commands[p]}" --games "$n" \
    --tc "$tc $extra" --no-ponder --openings "$openings" --first-opening "$start" --out "$dir/run" \
    >"$dir/match.log" 2>&1
  local status=$?
  echo $((SECONDS - began)) >"$dir/seconds"
  if [ $status -eq 0 ]; then
    rename_games "$p" "$dir/run/games.pgn" "$out/games/$p-$c.pgn"
  else
    rm -f "$out/games/$p-$c.pgn"
  fi
  echo $status >"$dir/status"
}

wait_for_load() {
  [ -n "$max_load" ] || return 0
  local load
  while read -r load _ </proc/loadavg && awk -v l="$load" -v m="$max_load" 'BEGIN { exit !(l > m) }'; do
    echo "load $load is above $max_load: waiting"
    sleep $LOAD_POLL
  done
}

# Each match runs in a process group of its own, so that an interrupted
# tournament ends the matches it started, XBoard and the engines with them.
set -m
started=()
stop_matches() {
  local pid
  for pid in "${started[@]}"; do kill -- -"$pid" 2>/dev/null; done
  exit 130
}
trap stop_matches INT TERM

echo "${#matches[@]} matches of $pairing pairings, $jobs at a time; output in $out"
for m in "${matches[@]}"; do
  read -r p c n start <<<"$m"
  dir=$out/matches/$p-$c
  mkdir -p "$dir"
  spec=$(match_spec "$p" "$n" "$start")
  if [ -e "$dir/status" ] && [ "$(cat "$dir/status")" = 0 ] && [ "$(cat "$dir/spec" 2>/dev/null)" = "$spec" ]; then
    continue
  fi
  rm -rf "$dir/run" "$dir/status" "$out/games/$p-$c.pgn"
  echo "$spec" >"$dir/spec"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  wait_for_load
  echo "match $p-$c: ${first_names[p]} - ${opponent_names[p]}, $n games from position $start"
  run_match "$p" "$c" "$n" "$start" "$dir" &
  started+=($!)
  sleep $START_GAP
done
wait

# Each pairing's sound games and score, and every match that was not sound.
fail=0
for m in "${matches[@]}"; do
  read -r p c n start <<<"$m"
  dir=$out/matches/$p-$c
  status=$(cat "$dir/status" 2>/dev/null || echo none)
  if [ "$status" != 0 ]; then
    fail=1
    echo "NOT SOUND, left out: match $p-$c, ${first_names[p]} - ${opponent_names[p]} (status $status, log $dir/match.log):"
    grep -E '^(FAIL|skipped|unknown|no engine|cannot)' "$dir/match.log" 2>/dev/null | sed 's/^/  /'
  fi
done
for ((p = 1; p <= pairing; p++)); do
  seconds=0
  for m in "${matches[@]}"; do
    read -r q c _ _ <<<"$m"
    [ "$q" != "$p" ] || seconds=$((seconds + $(cat "$out/matches/$p-$c/seconds" 2>/dev/null || echo 0)))
  done
  # shellcheck disable=SC2046
  awk -v first="${first_names[p]}" -v second="${opponent_names[p]}" -v seconds="$seconds" '
    /^\[White "/ { white = index($0, "\"" first "\"") > 0 }
    /^\[Result "/ {
      r = $2; gsub(/[]"]/, "", r); games++
      if (r == "1/2-1/2") points += 0.5; else if ((r == "1-0") == white) points++
    }
    END {
      printf "%s - %s: %d sound games, %.1f-%.1f (%.1f%%); its matches took %d s\n", first, second, games,
        points, games - points, games ? 100 * points / games : 0, seconds
    }
  ' $(ls "$out"/games/"$p"-*.pgn 2>/dev/null) /dev/null
done
shopt -s nullglob
pgns=("$out"/games/*.pgn)
if [ ${#pgns[@]} -eq 0 ]; then
  echo "no sound games: no table"; exit 1
fi
echo
"$ratings" --anchor "$anchor" "${pgns[@]}" | tee "$out/ratings.txt"
exit $fail
