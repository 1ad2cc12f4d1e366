#!/usr/bin/env bash
# Completes command lines in zsh with its completion system and the zsh
# completion function, and checks that it offers what the program's help
# lists there, for every command it lists.
# Usage: zsh_completion_test.sh COMPLETION_DIR BINARY
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need zsh
scratch=$(scratch zsh_completion)
private_home "$scratch/home"
zsh -f -c 'zmodload zsh/zpty' 2>/dev/null || skip "zsh has no zpty module"

dir=$1
driver=$(dirname "$0")/zsh_complete.zsh
# Made by the first case, read by the others.
dump=$scratch/zcompdump
zsh -n "$dir/_quill_rig" || fail "_quill_rig does not parse"

texts=$HOME/help_texts
mkdir "$texts"
help_texts "$2" "$texts"
commands=$(paste -sd ' ' "$texts/commands")

# offers WANT LINE: completing at the end of LINE offers exactly the words
# of WANT (zsh offers options only once a dash is typed).
offers() {
  local want got
  want=$(printf '%s\n' $1 | sort -u | paste -sd ' ')
  got=$(zsh -f "$driver" "$dir" "$2" "$dump" | paste -sd ' ') || fail "zsh driver failed on '$2'"
  expect_eq "completing '$2'" "$want" "$got"
}

offers "$commands" 'quill_rig '
offers "$(narrowed b "$commands")" 'quill_rig b'
offers "$(help_words Options <"$texts/root")" 'quill_rig -'
offers "$commands" 'quill_rig help '
while read -r name; do
  offers "$(help_words Commands <"$texts/command.$name")" "quill_rig help $name "
  [[ $name != help ]] || continue
  offers "$(help_words Options <"$texts/command.$name")" "quill_rig $name -"
done <"$texts/commands"
offers '' 'quill_rig -h '

echo "zsh completion: all cases pass"
