#!/usr/bin/env bash
# Measures the CPU time the command thread (the main thread, which reads the
# GUI's commands) uses while the engine searches, in six cases: UCI's
# `go infinite`, XBoard's `analyze` and an XBoard move under `st 10`, each
# with 1 and with 4 search threads. A command thread that waits on its input
# uses next to nothing; one that polls shows here.
#
#   scripts/command-thread-cpu.sh PROGRAM [SECONDS]
#     PROGRAM   the engine (e.g. build/vantrel)
#     SECONDS   how long each infinite search is measured (default 10); the
#               timed move is given `st SECONDS` and read a second earlier
#
# Each case runs a fresh engine in a temporary working directory of its own
# (no book, logs thrown away). The engine is set up and synchronised first
# (`isready` / `ping`), so the window starts with the search: the window's
# columns are the CPU seconds of the command thread (/proc/PID/task/PID/stat)
# and of the whole process (/proc/PID/stat, every thread) used between the
# command that starts the search and the reading, and its wall seconds; then
# the command thread's time on a processor in the window in milliseconds
# (/proc/PID/task/PID/schedstat, finer than the ticks), the times it went to
# sleep in the window (voluntary context switches: a thread that polls wakes
# often), and its CPU seconds since the engine started ("all s").
# The timed case says "moved early" when the move came before the reading.
set -uo pipefail

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 PROGRAM [SECONDS]" >&2; exit 2; }
program=$1
seconds=${2:-10}
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -ge 2 ] || { echo "SECONDS takes a whole number, 2 or more" >&2; exit 2; }
[[ $program == */* ]] || program=$(command -v "$program" || echo "$program")
program=$(realpath "$program")
[ -x "$program" ] || { echo "no engine at $program" >&2; exit 2; }

readonly reply_timeout_ms=20000
readonly quit_timeout_ms=5000
readonly poll_s=0.05
tick_hz=$(getconf CLK_TCK)

work=$(mktemp -d)
engine_pid=""
Cleanup() {
  exec 3>&-
  if [ -n "$engine_pid" ] && kill -0 "$engine_pid" 2>/dev/null; then
    kill "$engine_pid" 2>/dev/null
    wait "$engine_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap Cleanup EXIT
trap 'exit 130' INT TERM

NowUs() { local t=$EPOCHREALTIME; echo $((10#${t/./})); }

# utime + stime of a stat file, in clock ticks. The command name, in
# parentheses, may hold spaces: the fields are counted after it.
Ticks() {
  local line rest
  read -r line <"$1" || return 1
  rest=${line##*) }
  read -r -a f <<<"$rest"
  echo $((f[11] + f[12]))
}

Seconds() { printf '%d.%02d' $(($1 / 100)) $(($1 % 100)); }
TicksToCs() { echo $(($1 * 100 / tick_hz)); }

Send() { printf '%s\n' "$1" >&3; }

# Waits until the engine's output has a line matching the pattern; 1 when it
# does not come in time or the engine ends first.
WaitFor() {
  local pattern=$1 deadline=$(($(NowUs) + reply_timeout_ms * 1000))
  until grep -q -E "$pattern" "$work/out"; do
    kill -0 "$engine_pid" 2>/dev/null || return 1
    [ "$(NowUs)" -lt "$deadline" ] || return 1
    sleep "$poll_s"
  done
}

Start() {
  rm -rf "$work/run" "$work/in" "$work/out"
  mkdir "$work/run"
  mkfifo "$work/in"
  : >"$work/out"
  # Opened for reading and writing, so that neither side waits for the
  # other to open it and a write after the engine ended cannot end this
  # script; held until the end, so that the engine never sees end of input.
  exec 3<>"$work/in"
  (cd "$work/run" && exec "$program" <"$work/in" >"$work/out" 2>"$work/err" 3>&-) &
  engine_pid=$!
}

# Sends the last commands, closes the input and waits for the engine to end;
# kills it when it does not.
Finish() {
  local command deadline=$(($(NowUs) + quit_timeout_ms * 1000))
  for command in "$@"; do Send "$command"; done
  exec 3>&-
  while kill -0 "$engine_pid" 2>/dev/null && [ "$(NowUs)" -lt "$deadline" ]; do sleep "$poll_s"; done
  if kill -0 "$engine_pid" 2>/dev/null; then
    echo "warning: the engine did not end at quit; killed" >&2
    kill "$engine_pid" 2>/dev/null
  fi
  wait "$engine_pid" 2>/dev/null
  engine_pid=""
}

# The command thread's time on a processor in nanoseconds (finer than the
# clock ticks) and the times it gave the processor up to wait: a thread
# that polls wakes up often even when it uses little time. "-" where the
# kernel keeps no such figure.
RunNs() { local ns rest; read -r ns rest <"/proc/$engine_pid/task/$engine_pid/schedstat" 2>/dev/null && echo "$ns" || echo -; }
Waits() {
  local key value
  while read -r key value; do
    [ "$key" = voluntary_ctxt_switches: ] && { echo "$value"; return; }
  done <"/proc/$engine_pid/task/$engine_pid/status"
  echo -
}

# Reads the counters at the window's start (the argument, "start") or end.
Read() {
  local cmd proc
  cmd=$(Ticks "/proc/$engine_pid/task/$engine_pid/stat") || return 1
  proc=$(Ticks "/proc/$engine_pid/stat") || return 1
  if [ "$1" = start ]; then
    cmd0=$cmd proc0=$proc ns0=$(RunNs) waits0=$(Waits) wall0=$(NowUs)
  else
    cmd1=$cmd proc1=$proc ns1=$(RunNs) waits1=$(Waits) wall1=$(NowUs)
  fi
}

# The difference of two counters, "-" when either is missing.
Delta() { [[ $1 == - || $2 == - ]] && echo - || echo $(($2 - $1)); }

Row() {
  local protocol=$1 case=$2 threads=$3 note=${4:-} ns ms
  ns=$(Delta "$ns0" "$ns1")
  [ "$ns" = - ] && ms=- || ms=$(printf '%d.%03d' $((ns / 1000000)) $((ns / 1000 % 1000)))
  printf '%-8s %-10s %7s %10s %10s %7s %11s %8s %10s' "$protocol" "$case" "$threads" \
    "$(Seconds "$(TicksToCs $((cmd1 - cmd0)))")" "$(Seconds "$(TicksToCs $((proc1 - proc0)))")" \
    "$(Seconds $(((wall1 - wall0) / 10000)))" "$ms" "$(Delta "$waits0" "$waits1")" \
    "$(Seconds "$(TicksToCs "$cmd1")")"
  [ -z "$note" ] || printf '  %s' "$note"
  printf '\n'
}

Failed() {
  echo "FAIL: $1 (engine output in the last lines below)" >&2
  tail -n 5 "$work/out" >&2
  tail -n 5 "$work/err" >&2
  exit 1
}

UciInfinite() {
  local threads=$1
  Start
  Send uci
  WaitFor '^uciok' || Failed "no uciok"
  Send "setoption name Threads value $threads"
  Send isready
  WaitFor '^readyok' || Failed "no readyok"
  Send "position startpos"
  Read start || Failed "the engine ended"
  Send "go infinite"
  sleep "$seconds"
  Read end || Failed "the engine ended while searching"
  Send stop
  WaitFor '^bestmove' || Failed "no bestmove after stop"
  Finish quit
  Row uci infinite "$threads"
}

# Starts XBoard mode with the given cores and ends synchronised on a pong.
XboardSetUp() {
  local threads=$1
  Start
  Send xboard
  Send "protover 2"
  WaitFor 'done=1' || Failed "no features"
  Send "cores $threads"
  Send new
}

XboardAnalyze() {
  local threads=$1
  XboardSetUp "$threads"
  Send post
  Send "ping 1"
  WaitFor '^pong 1' || Failed "no pong"
  Read start || Failed "the engine ended"
  Send analyze
  sleep "$seconds"
  Read end || Failed "the engine ended while analysing"
  Finish exit quit
  Row xboard analyze "$threads"
}

XboardTimed() {
  local threads=$1 note=""
  XboardSetUp "$threads"
  Send "st $seconds"
  Send "ping 1"
  WaitFor '^pong 1' || Failed "no pong"
  Read start || Failed "the engine ended"
  Send go
  sleep $((seconds - 1))
  Read end || Failed "the engine ended while thinking"
  grep -q '^move ' "$work/out" && note="moved early"
  WaitFor '^move ' || Failed "no move"
  Finish quit
  Row xboard "st $seconds" "$threads" "$note"
}

printf '%-8s %-10s %7s %10s %10s %7s %11s %8s %10s\n' protocol case threads "command s" "process s" \
  "wall s" "command ms" "waits" "all s"
for threads in 1 4; do UciInfinite "$threads"; done
for threads in 1 4; do XboardAnalyze "$threads"; done
for threads in 1 4; do XboardTimed "$threads"; done
