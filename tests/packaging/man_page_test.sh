#!/usr/bin/env bash
# The manual page renders without warnings, names itself for whatis, has
# the usual sections and carries the project version; the compressed copy
# that gets installed is the same page.
# Usage: man_page_test.sh PAGE PAGE_GZ VERSION
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need groff man lexgrog

page=$1 page_gz=$2 version=$3
dir=$(scratch man_page)
export LC_ALL=C.UTF-8 MANWIDTH=80

groff -man -ww -z "$page" 2>"$dir/groff.err"
[[ ! -s $dir/groff.err ]] || fail "groff warns: $(cat "$dir/groff.err")"
man --warnings -l "$page_gz" >"$dir/rendered" 2>"$dir/man.err"
[[ ! -s $dir/man.err ]] || fail "man -l warns: $(cat "$dir/man.err")"

expect_eq "whatis entry" "$page: \"quill_rig - command-line front end of a benchmark tool\"" \
  "$(lexgrog "$page")"

zcat "$page_gz" | cmp -s - "$page" || fail "$page_gz is not $page compressed"

for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS ENVIRONMENT 'EXIT STATUS' EXAMPLES \
    'SEE ALSO'; do
  grep -qx "$section" "$dir/rendered" || fail "no $section section"
done
grep -q "quill_rig $version" "$dir/rendered" || fail "the page does not give version $version"
! grep -n '@' "$page" || fail "a placeholder was left unfilled"

echo "manual page: renders cleanly"
