#!/usr/bin/env bash
# Runs an engine in XBoard's Analysis Mode under the real GUI on a virtual
# display for a few seconds, then checks XBoard's debug log: the engine was
# told to analyse, it sent thinking lines back, and nothing refused analysis.
#
#   scripts/xboard-analysis.sh [options]
#     --engine PATH      the engine (default: build/vantrel)
#     --fen FEN          the position to analyse (default: the start position)
#     --seconds N        how long the engine analyses (default: 5)
#     --out DIR          where the debug log, XBoard's output and the engine's
#                        working directory go (default: a new temporary
#                        directory)
#
# Exit status: 0 when the engine analysed, 1 when it did not, 77 when XBoard,
# xvfb-run or xauth is missing (the test is then skipped). Under CI=true a
# missing tool gives 1 instead: CI must not pass a check it did not run.
set -uo pipefail

engine=build/vantrel
fen=""
seconds=5
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --engine) engine=$2; shift 2 ;;
    --fen) fen=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[[ $seconds =~ ^[0-9]+$ ]] || { echo "--seconds takes a whole number" >&2; exit 2; }

. "$(dirname "$0")/require-tools.sh"
require_tools xboard xvfb-run xauth
# A bare name is looked up like a command, so that Debian's engines can be
# given as e.g. "--engine hoichess".
[[ $engine == */* ]] || engine=$(command -v "$engine" || echo "$engine")
engine=$(realpath "$engine")
[ -x "$engine" ] || { echo "no engine at $engine" >&2; exit 2; }

[ -n "$out" ] || out=$(mktemp -d)
mkdir -p "$out/engine" "$out/home"
out=$(realpath "$out")
debug=$out/xboard.debug
rm -f "$debug" "$out/xboard.pid"

# XBoard 4.9's -fen option sets up no position with Black to move: the
# position goes through a position file instead.
position=()
if [ -n "$fen" ]; then
  echo "$fen" >"$out/position.fen"
  position=(-loadPositionFile "$out/position.fen")
fi

# XBoard has no option that ends Analysis Mode by itself: the shell in
# between records its process id, so that exactly this XBoard is stopped.
# On SIGTERM it leaves cleanly (it sends the engine "exit" and "quit").
# shellcheck disable=SC2016
HOME=$out/home xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'echo $$ >"$0"; exec "$@"' "$out/xboard.pid" \
  xboard -fcp "$engine" -fd "$out/engine" "${position[@]}" -initialMode Analysis \
  -saveSettingsOnExit false -debug -nameOfDebugFile "$debug" -soundProgram true \
  >"$out/xboard.out" 2>&1 &
runner=$!
xboard_pid=""
stop_xboard() {
  [ -n "$xboard_pid" ] || return 0
  kill -TERM "$xboard_pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$xboard_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -KILL "$xboard_pid" 2>/dev/null
  xboard_pid=""
}
trap stop_xboard EXIT
trap 'exit 1' TERM INT

refusal='does not support analysis|Analysis mode requires|Analysis mode does not work'
sent_analyze='^([0-9]+ >first : )?analyze$'
# The start of the engine (a sanitized build takes a while) is not part of
# the analysis time: that starts once XBoard has sent "analyze", and the wait
# ends at once when XBoard refuses or loses the engine.
started=""
for _ in $(seq 300); do
  [ -n "$xboard_pid" ] || xboard_pid=$(cat "$out/xboard.pid" 2>/dev/null)
  kill -0 "$runner" 2>/dev/null || break
  if grep -Eq "$sent_analyze" "$debug" 2>/dev/null; then started=yes; break; fi
  grep -Eq "$refusal|Error|Failed|exited" "$out/xboard.out" && break
  sleep 0.1
done
[ -z "$started" ] || sleep "$seconds"
stop_xboard
wait "$runner"
status=$?
cat "$out/xboard.out"
echo "debug log: $debug"
[ -s "$debug" ] || { echo "FAIL: XBoard wrote no debug log (status $status)"; exit 1; }

fail=0
if grep -Ehq "$refusal" "$out/xboard.out" "$debug"; then
  echo "FAIL: XBoard refused analysis: $(grep -Eh "$refusal" "$out/xboard.out" "$debug" | head -1)"; fail=1
fi
# The protocol's older way to refuse, and any other command the engine could
# not take.
if grep -Eq '^[0-9]+ <first : Error' "$debug"; then
  grep -E '^[0-9]+ <first : Error' "$debug" | head -5
  echo "FAIL: the engine refused a command of the GUI"; fail=1
fi
# An engine that dies is noticed at XBoard's next write to it; a position
# XBoard cannot take is reported there too.
if grep -Eq 'Error|error writing|exited|died|Bad FEN|Illegal' "$out/xboard.out"; then
  echo "FAIL: XBoard reported an error"; fail=1
fi
# The engine's standard error reaches the debug log: a sanitized build's
# report shows there.
if grep -Eq '^[0-9]+ <first : .*(Sanitizer|runtime error:)' "$debug"; then
  grep -E '^[0-9]+ <first : .*(Sanitizer|runtime error:)' "$debug" | head -3
  echo "FAIL: the engine reported a fault"; fail=1
fi
if [ -n "$fen" ]; then
  # XBoard sends the position in its own writing, and for a FEN it cannot
  # read it silently keeps the start position: board and side must match.
  read -r board side _ <<<"$fen"
  sent=$(sed -nE 's/^([0-9]+ >first : )?setboard ([^ ]+) ([wb]).*/\2 \3/p' "$debug")
  if [ -n "$sent" ]; then
    if ! grep -qxF "$board $side" <<<"$sent"; then
      echo "FAIL: XBoard did not set up the position: it sent setboard $(tail -1 <<<"$sent")"; fail=1
    fi
  elif grep -Eq '^([0-9]+ >first : )?edit$' "$debug"; then
    echo "the position went to the engine with edit (not compared)"
  else
    echo "FAIL: XBoard sent no position to the engine (it could not read the FEN?)"; fail=1
  fi
fi
if [ -z "$started" ]; then
  echo "FAIL: XBoard never sent analyze to the engine"
  exit 1
fi

# Thinking lines from the engine after "analyze": ply, score, time in
# centiseconds, nodes, then the principal variation. A time beyond the time
# since "analyze" (plus a second for clocks and buffering) is in another unit.
report=$(awk -v sent="$sent_analyze" '
  match($0, /^[0-9]+ /) { stamp = substr($0, 1, RLENGTH - 1) + 0 }
  !after && $0 ~ sent { after = 1; start = stamp; next }
  !after { next }
  /^[0-9]+ >first : \.$/ { dots++ }
  /^[0-9]+ <first : stat01:/ { stats++ }
  /^[0-9]+ <first :[ \t]*-?[0-9]+[ \t]+-?[0-9]+[ \t]+[0-9]+[ \t]+[0-9]+[ \t]+[^ \t]/ {
    n++; line = $0; sub(/^[0-9]+ <first :[ \t]*/, "", line); last = line
    split(line, f, " ")
    if (f[3] * 10 > stamp - start + 1000 && !slow) slow = line " (" stamp - start " ms after analyze)"
  }
  END {
    printf "%d\n%s\n%s\n%d\n%d\n", n, last, slow, dots, stats
  }
' "$debug")
{ read -r thinking; read -r last; read -r slow; read -r dots; read -r stats; } <<<"$report"

echo "thinking lines after analyze: $thinking"
[ "$thinking" -eq 0 ] || echo "last: $last"
echo "status requests (.): $dots, stat01 lines: $stats"
if [ "$thinking" -eq 0 ]; then
  echo "FAIL: no thinking line from the engine after analyze"; fail=1
fi
if [ -n "$slow" ]; then
  echo "FAIL: a thinking time is not in centiseconds: $slow"; fail=1
fi
[ $fail -eq 0 ] && echo "the engine analysed"
exit $fail
