#!/bin/bash
# include_rules_test.sh CHECKER SOURCE_DIR: the include rules hold in the
# tree, and the checker finds what breaks them in a small tree of its own:
# io/ including engine/, exact/ including adaptive/, and a circle of two
# units (a source including the other's header, whose source includes its
# own).
set -u
checker=$1
src=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 "$checker" "$src" || { echo "FAIL: the tree breaks its include rules"; fail=1; }

# tree NAME 'FILE:INCLUDE ...': a tree of empty sources with those includes.
tree() {
  local dir=$tmp/$1
  shift
  for entry in "$@"; do
    local file=${entry%%:*} inc=${entry#*:}
    mkdir -p "$dir/$(dirname "$file")"
    touch "$dir/$file"
    [ -n "$inc" ] && echo "#include \"$inc\"" >> "$dir/$file"
    mkdir -p "$dir/$(dirname "$inc")" && touch "$dir/$inc"
  done
  echo "$dir"
}
expect() {  # expect NAME FRAGMENT DIR: the checker fails on DIR, naming FRAGMENT
  local out
  if out=$(python3 "$checker" "$3" 2>&1); then
    echo "FAIL: $1: not found"; fail=1
  elif ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL: $1: said '$out'"; fail=1
  fi
}

ok=$(tree ok "io/a.cc:image/b.h" "engine/core/c.cc:io/a.h" "engine/exact/d.cc:engine/core/c.h" \
              "engine/e.cc:engine/exact/d.h" "cli/f.cc:engine/e.h")
python3 "$checker" "$ok" || { echo "FAIL: a tree that keeps the rules is refused"; fail=1; }
expect "io includes engine" "io/a.h: includes engine/e.h" "$(tree up "io/a.h:engine/e.h")"
expect "exact includes adaptive" "includes engine/adaptive/g.h" \
  "$(tree side "engine/exact/d.cc:engine/adaptive/g.h")"
expect "core includes exact" "includes engine/exact/d.h" "$(tree core "engine/core/c.h:engine/exact/d.h")"
expect "a circle" "includes in a circle: engine/p -> engine/q" \
  "$(tree circle "engine/p.cc:engine/q.h" "engine/q.cc:engine/p.h")"
exit $fail
