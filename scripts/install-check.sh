#!/usr/bin/env bash
# Installs a build into an empty prefix and checks what a user gets: every
# file in its place, the installed program running from a folder of its own
# in both protocols, and the manual page formatted without a warning, with
# every command-line option of the README's table.
#
#   scripts/install-check.sh --build DIR [--readme FILE]
#     --build DIR        the build directory to install from
#     --readme FILE      the README whose options table the page must cover
#                        (default: README.md beside this script's folder)
#
# Exit status: 0 when all holds, 1 when something does not, 77 when groff is
# missing (the test is then skipped; under CI=true that is 1).
set -uo pipefail

build=""
readme="$(dirname "$0")/../README.md"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --readme) readme=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[ -d "$build" ] || { echo "--build names no directory" >&2; exit 2; }

. "$(dirname "$0")/require-tools.sh"
require_tools groff cmake

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install failed"; exit 1; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for file in bin/vantrel bin/vantrel-par share/man/man6/vantrel.6 share/man/man6/vantrel-par.6 \
  share/doc/vantrel/README.md share/doc/vantrel/docs/xboard.md share/doc/vantrel/docs/uci.md \
  share/doc/vantrel/docs/console.md share/games/plugins/xboard/vantrel.eng; do
  [ -f "$prefix/$file" ] || fail "no $file installed"
done

# The installed programs, started elsewhere, as a GUI would.
mkdir "$work/run"
for program in vantrel vantrel-par; do
  uci=$(cd "$work/run" && printf 'uci\nisready\nquit\n' | "$prefix/bin/$program" 2>&1)
  grep -qx uciok <<<"$uci" && grep -qx readyok <<<"$uci" || fail "the installed $program answers no UCI session"
  console=$(cd "$work/run" && printf 'perft 3\nquit\n' | "$prefix/bin/$program" 2>&1)
  grep -q '^perft 3: 8902;' <<<"$console" || fail "the installed $program counts no perft 3 at its console"
done
# XBoard's plugin file names the installed command.
[ "$(sed -n 2p "$prefix/share/games/plugins/xboard/vantrel.eng")" = vantrel ] || fail "vantrel.eng names another command"

page="$prefix/share/man/man6/vantrel.6"
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "the manual page formats with warnings: $warnings"
text=$(groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'CONSOLE COMMANDS' FILES; do
  grep -qx "$section" <<<"$text" || fail "the manual page has no $section section"
done
# Each option of the README's table ("| `name=N` | ...") stands in the page.
while read -r option; do
  grep -q "^ *${option}\( \|,\|$\)" <<<"$text" || fail "the manual page lacks the option $option"
done < <(sed -n '/^## Command-line options/,/^## /s/^| `\([a-z]*\(=[A-Z]*\)\{0,1\}\)`.*/\1/p' "$readme")

[ "$failed" = 0 ] && echo "install: every file in place, the programs run, the page formats"
exit "$failed"
