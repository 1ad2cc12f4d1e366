#!/usr/bin/env bash
# Asks fish what it completes for command lines, with the fish completion
# loaded, and checks the offers.
# Usage: fish_completion_test.sh COMPLETION_FILE
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need fish

file=$1
private_home "$(scratch fish_completion)/home"
fish --no-config --no-execute "$file" || fail "$file does not parse"

# offers WANT LINE: completing at the end of LINE offers exactly the words of
# WANT, in order (fish offers options only once a dash is typed).
offers() {
  local want=$1 got
  got=$(fish --no-config -c 'source $argv[1]; complete --do-complete=$argv[2]' "$file" "$2" |
        cut -f1 | paste -sd ' ') || fail "fish failed on '$2'"
  expect_eq "completing '$2'" "$want" "$got"
}

offers 'bench help' 'quill_rig '
offers 'help' 'quill_rig h'
offers '-h --help' 'quill_rig -'
offers '--help' 'quill_rig --'
offers 'bench help' 'quill_rig help '
offers '' 'quill_rig help bench '
offers '' 'quill_rig help -'
offers '-h --help' 'quill_rig bench -'
offers '' 'quill_rig bench '
offers '' 'quill_rig -h '

# Each command's description is the one the help gives it: bench has none.
expect_eq "descriptions of the commands" "bench
help	Print this message or the help of the given subcommand(s)" \
  "$(fish --no-config -c 'source $argv[1]; complete --do-complete="quill_rig "' "$file")"

echo "fish completion: all cases pass"
