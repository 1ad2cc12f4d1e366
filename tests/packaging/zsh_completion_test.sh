#!/usr/bin/env bash
# Completes command lines in zsh with its completion system and the zsh
# completion function, and checks what it offers.
# Usage: zsh_completion_test.sh COMPLETION_DIR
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

# offers WANT LINE: completing at the end of LINE offers exactly the words
# of WANT (zsh offers options only once a dash is typed).
offers() {
  local want got
  want=$(printf '%s\n' $1 | sort -u | paste -sd ' ')
  got=$(zsh -f "$driver" "$dir" "$2" "$dump" | paste -sd ' ') || fail "zsh driver failed on '$2'"
  expect_eq "completing '$2'" "$want" "$got"
}

offers 'bench help' 'quill_rig '
offers 'bench' 'quill_rig b'
offers '-h --help' 'quill_rig -'
offers 'bench help' 'quill_rig help '
offers '' 'quill_rig help bench '
offers '' 'quill_rig help help '
offers '-h --help' 'quill_rig bench -'
offers '' 'quill_rig -h '

echo "zsh completion: all cases pass"
