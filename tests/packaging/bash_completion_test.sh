#!/usr/bin/env bash
# Drives the bash completion function the way bash does and checks what it
# offers at each place of a command line.
# Usage: bash_completion_test.sh COMPLETION_FILE
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

# shellcheck source=/dev/null
. "$1"
expect_eq "registration" "complete -F _quill_rig quill_rig" "$(complete -p quill_rig)"

# offers_at CWORD WANT WORD...: completing word CWORD of the line WORD...
# offers exactly WANT (space-separated, in order).
offers_at() {
  local cword=$1 want=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$cword
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=(x)
  _quill_rig
  expect_eq "completing word $cword of '$*'" "$want" "${COMPREPLY[*]}"
}

# offers WANT WORD...: completing the last word.
offers() {
  local want=$1
  shift
  offers_at $(($# - 1)) "$want" "$@"
}

# The command word: commands and the help flag, narrowed by the prefix.
offers 'bench help -h --help' quill_rig ''
offers 'bench' quill_rig b
offers 'help' quill_rig he
offers '-h --help' quill_rig -
offers '--help' quill_rig --
offers '' quill_rig x
offers '' quill_rig B

# After help: the commands it can name, and only one of them.
offers 'bench help' quill_rig help ''
offers 'bench' quill_rig help b
offers '' quill_rig help -
offers '' quill_rig help bench ''
offers '' quill_rig help help ''

# After bench: its help flag; nothing once help has been asked for or the
# program would reject a word.
offers '-h --help' quill_rig bench ''
offers '--help' quill_rig bench --h
offers '' quill_rig bench help
offers '' quill_rig bench --help ''
offers '' quill_rig -h ''
offers '' quill_rig --help b
offers '' quill_rig Bench ''

# Only the words before the cursor count, not those after it.
offers_at 1 'bench' quill_rig b help
offers_at 2 'bench help' quill_rig help '' bench

echo "bash completion: all cases pass"
