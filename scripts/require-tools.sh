# Sourced by the XBoard scripts: ends the script when a tool it needs is
# missing, with 77 (a skip) or, under CI=true, 1: CI must not pass a check
# it did not run. Debian puts its games, XBoard and the engines among them,
# outside root's PATH.
PATH=$PATH:/usr/games
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    if [ "${CI:-}" = true ]; then
      echo "FAIL: $tool is not installed (a failure, not a skip, under CI=true)"
      exit 1
    fi
    echo "skipped: $tool is not installed"
    exit 77
  done
}
