#!/usr/bin/env bash
# The `lumiro` command as a user runs it: help, version, usage errors and
# exit statuses.  LUMIRO names the binary.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# expect STATUS DESCRIPTION -- COMMAND...
expect() {
  local want=$1 what=$2; shift 3
  "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; sed 's/^/  stderr: /' "$tmp/err"; fail=1
  fi
}
# contains FILE TEXT
contains() {
  if ! grep -qF -- "$2" "$1"; then echo "FAIL: $(basename "$1") lacks '$2'"; fail=1; fi
}

expect 0 "help" -- "$LUMIRO" --help
contains "$tmp/out" "Usage: lumiro COMMAND"
expect 0 "version" -- "$LUMIRO" --version
contains "$tmp/out" "lumiro "
expect 2 "no command" -- "$LUMIRO"
expect 2 "unknown command" -- "$LUMIRO" frobnicate
expect 0 "recognize help" -- "$LUMIRO" recognize --help
expect 2 "recognize without input" -- "$LUMIRO" recognize
expect 2 "unknown option" -- "$LUMIRO" recognize --bogus x
expect 2 "diagnostics without -o" -- "$LUMIRO" recognize --diagnostics "$tmp/x.txt"
expect 2 "bad threshold" -- "$LUMIRO" recognize --threshold abc "$tmp/x.txt"

expect 1 "missing text image" -- "$LUMIRO" recognize "$tmp/nothing.txt"
contains "$tmp/err" "Could not open file"
contains "$tmp/err" "Click on Browse Button first"

printf '0\n16\n' > "$tmp/bad.txt"
expect 1 "bad height" -- "$LUMIRO" recognise "$tmp/bad.txt"
contains "$tmp/err" "Invalid height on line 1 of file"

if [ $fail = 0 ]; then echo "cli_test: all passed"; fi
exit $fail
