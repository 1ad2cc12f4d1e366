#!/usr/bin/env bash
# Each shell finds the installed completion where it looks for vendor
# completions, in a staged install tree, with no configuration of its own.
# zsh is also checked against the tree staged with prefix /usr/local.
# Usage: completion_loading_test.sh STAGE_DIR LOCAL_STAGE_DIR
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
loader=/usr/share/bash-completion/bash_completion
[[ -r $loader ]] || lacking bash-completion
need zsh fish

share=${1:?no staging directory given}/usr/share
dir=$(scratch completion_loading)
# A home of its own, so that no user completion or configuration interferes.
shell_env=(env -i PATH=/usr/bin:/bin "HOME=$dir" "XDG_DATA_HOME=$dir/data"
           "XDG_CONFIG_HOME=$dir/config" "XDG_DATA_DIRS=$share")

# bash-completion loads the file on the first completion of the command, by
# its default completion, and names it after the command. 2.11 searches
# XDG_DATA_DIRS first; 2.16 first the directory beside its loader, then those
# beside each bin directory on PATH. So that a completion installed on this
# machine cannot stand in for the staged one, the loader runs from a copy
# and the staged program comes first on PATH, as an installed one would.
# Whatever file it loads, the definition's file must be the staged one.
cp "$loader" "$dir/bash_completion"
got=$("${shell_env[@]}" "PATH=$1/usr/bin:/usr/bin:/bin" bash --norc --noprofile -c '
  . "$1"
  read -r _ _ load _ < <(complete -p -D)  # complete -F FUNCTION -D
  "$load" quill_rig
  complete -p quill_rig
  shopt -s extdebug
  declare -F _quill_rig' bash "$dir/bash_completion") || fail "bash-completion did not load a completion"
# declare -F under extdebug: the name, the line of the definition, the file.
expect_eq "bash-completion loading" \
  "complete -F _quill_rig quill_rig
_quill_rig $share/bash-completion/completions/quill_rig" "$(sed 's/^_quill_rig [0-9]* /_quill_rig /' <<<"$got")"

# zsh searches only its own fpath, here moved below the staged tree.
zsh_finds() {
  local stage=$1 want=$2
  got=$("${shell_env[@]}" zsh -f -c '
    fpath=($1${^fpath} $fpath)
    autoload -Uz compinit && compinit -u -D
    print -r -- $_comps[quill_rig] $functions_source[_quill_rig]' zsh "$stage")
  expect_eq "zsh compinit below $stage" "_quill_rig $stage$want" "$got"
}
zsh_finds "$1" /usr/share/zsh/vendor-completions/_quill_rig
zsh_finds "${2:?no staging directory given}" /usr/local/share/zsh/site-functions/_quill_rig

# fish takes vendor completions from XDG_DATA_DIRS on its own, for a command
# it finds on PATH, and then from its own vendor directory, where an
# installed package's copy would be: the file that defined the completion's
# function tells which it loaded.
got=$("${shell_env[@]}" "PATH=$1/usr/bin:/usr/bin:/bin" fish -c '
  complete --do-complete="quill_rig " | cut -f1 | sort | string join " "
  functions --details __quill_rig_after')
expect_eq "fish vendor completions" \
  "$(run_clean "$1/usr/bin/quill_rig" --help | help_rows Commands | sort | paste -sd ' ')
$share/fish/vendor_completions.d/quill_rig.fish" "$got"

echo "completion loading: every shell finds its file"
