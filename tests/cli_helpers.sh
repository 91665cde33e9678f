# cli_helpers.sh - what the tests of `lumiro` and `lumiro-dev` check a run
# with; sourced by them after they set tmp (a scratch directory) and fail=0.

# expect STATUS DESCRIPTION -- COMMAND...: runs COMMAND, its standard output
# in $tmp/out and standard error in $tmp/err, and fails unless it exits
# with STATUS exactly (a crash, 134 or 139, or a sanitizer report, 86, is
# never taken for an expected failure).
expect() {
  local want=$1 what=$2; shift 3
  "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; sed 's/^/  stderr: /' "$tmp/err" | head -n 20
    fail=1
  fi
}
# contains FILE TEXT
contains() {
  if ! grep -qF -- "$2" "$1"; then echo "FAIL: $(basename "$1") lacks '$2'"; fail=1; fi
}
# same FILE TEXT: FILE holds exactly TEXT (a printf format).
same() {
  printf "$2" > "$tmp/expected"
  if ! cmp -s "$1" "$tmp/expected"; then
    echo "FAIL: $(basename "$1") is not the expected text (diff expected actual):"
    diff "$tmp/expected" "$1" | head -n 10 | sed 's/^/  /'; fail=1
  fi
}
