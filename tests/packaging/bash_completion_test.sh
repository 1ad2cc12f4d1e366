#!/usr/bin/env bash
# Drives the bash completion function the way bash does and checks what it
# offers at each place of a command line: what the program's help lists
# there, for every command it lists.
# Usage: bash_completion_test.sh BINARY COMPLETION_FILE
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

binary=$1
dir=$(scratch bash_completion)
help_texts "$binary" "$dir"
commands=$(paste -sd ' ' "$dir/commands")
options=$(help_words Options <"$dir/root")

# shellcheck source=/dev/null
. "$2"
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
offers "$commands $options" quill_rig ''
for prefix in b he - -- x B; do
  offers "$(narrowed "$prefix" "$commands $options")" quill_rig "$prefix"
done

# After help: the commands it can name, and only one of them.
offers "$commands" quill_rig help ''
offers "$(narrowed b "$commands")" quill_rig help b
offers '' quill_rig help -

# After each command: what its help lists, its subcommands and options; after
# help and a command, that command's subcommands.
while read -r name; do
  subcommands=$(help_words Commands <"$dir/command.$name")
  offers "$subcommands" quill_rig help "$name" ''
  [[ $name != help ]] || continue
  read -ra offered <<<"$subcommands $(help_words Options <"$dir/command.$name")"
  offers "${offered[*]}" quill_rig "$name" ''
done <"$dir/commands"

# Nothing once help has been asked for or the program would reject a word.
offers '--help' quill_rig bench --h
offers '' quill_rig bench help
offers '' quill_rig bench --help ''
offers '' quill_rig -h ''
offers '' quill_rig --help b
offers '' quill_rig Bench ''

# Only the words before the cursor count, not those after it.
offers_at 1 "$(narrowed b "$commands")" quill_rig b help
offers_at 2 "$commands" quill_rig help '' bench

echo "bash completion: all cases pass"
