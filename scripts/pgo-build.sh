#!/usr/bin/env bash
# Builds Vantrel with profile-guided and link-time optimisation: a first pass
# builds programs that record a profile (VANTREL_PGO=generate), the bench and
# perft_bench run on them, and a second pass over the same build directory
# rebuilds everything from that profile (VANTREL_PGO=use). The profiled
# program's bench must count the plain build's nodes; the script ends with
# status 1 when it does not.
#
#   scripts/pgo-build.sh [BUILD_DIR] [CMAKE_ARGUMENTS...]
#     BUILD_DIR         the build directory (default build-pgo)
#     CMAKE_ARGUMENTS   passed to both configure steps (e.g. -DVANTREL_DATA_DIR=DIR)
#
# JOBS sets the build's parallel jobs (default: the processors).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-pgo}
[ $# -gt 0 ] && shift
jobs=${JOBS:-$(nproc)}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# The node count the bench must reach, as the tests hold it.
expected=$(sed -n 's/^constexpr long long kBenchSignature = \([0-9]*\);$/\1/p' "$src/tests/e2e/signature.h")

cmake -S "$src" -B "$build" -DVANTREL_PGO=generate "$@"
cmake --build "$build" -j "$jobs" --target vantrel perft_bench
rm -rf "$build/pgo-profile"

# The training runs in a directory of its own: no book, logs thrown away.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$build/vantrel" bench >/dev/null && "$build/perft_bench")

cmake -S "$src" -B "$build" -DVANTREL_PGO=use "$@"
cmake --build "$build" -j "$jobs"

line=$(cd "$work" && "$build/vantrel" bench | grep '^bench: ')
echo "$line"
count=$(echo "$line" | sed 's/^bench: \([0-9]*\) nodes.*/\1/')
if [ "$count" != "$expected" ]; then
  echo "the profiled build's bench counts $count nodes, the plain build's $expected" >&2
  exit 1
fi
