#!/usr/bin/env bash
# The manual page agrees with the program's own help texts: every command,
# option and usage line that the help lists is documented, and the page
# names no option the program lacks. (Each completion's test holds it to the
# help in the same way.)
# Usage: help_agreement_test.sh BINARY PAGE
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need groff

binary=$1 page=$2
dir=$(scratch help_agreement)
help_texts "$binary" "$dir"

# Sorted, space-separated words, for comparing sets.
words() { tr ' ' '\n' | grep -v '^$' | sort -u | paste -sd ' '; }

commands=$(words <"$dir/commands")
options=$(cat "$dir/root" "$dir"/command.* | help_rows Options | tr -d ',' | words)
[[ -n $commands && -n $options ]] || fail "no commands or options found in the help texts"

# The tags of the page's COMMANDS and OPTIONS entries, font escapes and
# macro names removed: "help [COMMAND]...", "-h, --help".
tags() {
  awk -v section="$1" '
    /^\.SH/ { inside = ($0 == ".SH " section); next }
    inside && tag { print; tag = 0; next }
    inside && /^\.TP/ { tag = 1 }' "$page" |
    sed -e 's/^\.[A-Z]* //' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/"//g' -e 's/ ,/,/g' -e 's/  */ /g'
}
expect_eq "commands in the manual page" "$commands" "$(tags COMMANDS | cut -d' ' -f1 | words)"
expect_eq "options in the manual page" "$options" "$(tags OPTIONS | tr -d ',' | words)"

# The help command's entry shows its argument as the help does.
argument=$(help_rows Arguments <"$dir/command.help")
tags COMMANDS | grep -qxF "help $argument" || fail "the page does not show 'help $argument'"

LC_ALL=C groff -man -Tascii -P-cbou -rLL=200n "$page" >"$dir/rendered" 2>/dev/null
synopsis=$(sed -n '/^SYNOPSIS$/,/^[A-Z]/p' "$dir/rendered")
for text in "$dir/root" "$dir"/command.*; do
  usage=$(sed -n 's/^Usage: //p' "$text")
  grep -qF -- "$usage" <<<"$synopsis" || fail "the synopsis lacks '$usage'"
done

# Any option the page mentions, anywhere, must be one the program has.
mentioned=$(grep -oE '(^|[^[:alnum:]_-])--?[[:alnum:]][[:alnum:]-]*' "$dir/rendered" |
            sed 's/^[^-]*//' | words)
expect_eq "options the page mentions" "$options" "$mentioned"

echo "manual page: agrees with the help texts"
