#!/usr/bin/env bash
# Asks fish what it completes for command lines, with the fish completion
# loaded, and checks that it offers what the program's help lists there, for
# every command it lists, with the help's descriptions.
# Usage: fish_completion_test.sh BINARY COMPLETION_FILE
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need fish

file=$2
dir=$(scratch fish_completion)
private_home "$dir/home"
help_texts "$1" "$dir"
commands=$(paste -sd ' ' "$dir/commands")
fish --no-config --no-execute "$file" || fail "$file does not parse"

# complete LINE: what fish offers at the end of LINE, a line each.
complete() {
  fish --no-config -c 'source $argv[1]; complete --do-complete=$argv[2]' "$file" "$1" ||
    fail "fish failed on '$1'"
}

# offers WANT LINE: completing at the end of LINE offers exactly the words of
# WANT, in any order (fish sorts them its own way; it offers options only
# once a dash is typed).
offers() {
  local want got
  want=$(printf '%s\n' $1 | sort | paste -sd ' ')
  got=$(complete "$2" | cut -f1 | sort | paste -sd ' ')
  expect_eq "completing '$2'" "$want" "$got"
}

offers "$commands" 'quill_rig '
offers "$(narrowed h "$commands")" 'quill_rig h'
offers "$(help_words Options <"$dir/root")" 'quill_rig -'
offers "$(narrowed -- "$(help_words Options <"$dir/root")")" 'quill_rig --'
offers "$commands" 'quill_rig help '
offers '' 'quill_rig help -'
while read -r name; do
  offers "$(help_words Commands <"$dir/command.$name")" "quill_rig help $name "
  [[ $name != help ]] || continue
  offers "$(help_words Commands <"$dir/command.$name")" "quill_rig $name "
  offers "$(help_words Options <"$dir/command.$name")" "quill_rig $name -"
done <"$dir/commands"
offers '' 'quill_rig -h '

# Each command's description is the one the help gives it (none where the
# help gives none).
descriptions=$(awk '
  $0 == "Commands:" { inside = 1; next }
  inside && /^  / {
    sub(/^  /, ""); name = $1; sub(/^[^ ]+ */, "")
    print (length($0) ? name "\t" $0 : name); next }
  inside { exit }' "$dir/root" | sort)
expect_eq "descriptions of the commands" "$descriptions" "$(complete 'quill_rig ' | sort)"

echo "fish completion: all cases pass"
