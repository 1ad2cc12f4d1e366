# shellcheck shell=bash
# Shared by the packaging tests. Exit status 77 marks a test as skipped.

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

skip() {
  printf 'SKIP: %s\n' "$*"
  exit 77
}

# Skips the test for want of WHAT, or fails it when QUILL_RIG_TOOLS_REQUIRED
# is set: the package build sets it, so that a missing Build-Depends shows.
lacking() {
  [[ -z ${QUILL_RIG_TOOLS_REQUIRED-} ]] || fail "$1 is not installed"
  skip "$1 is not installed (.ci/run installs it)"
}

# Skips the test unless every named program is on PATH.
need() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || lacking "$tool"
  done
}

# A fresh scratch directory, named after the test, under the working
# directory (the build tree), left behind for a look after a failure.
scratch() {
  local dir=$PWD/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  printf '%s\n' "$dir"
}

# A cross build names the emulator that runs its programs (a command line
# split at spaces); a native build names none.
read -ra emulator <<<"${QUILL_RIG_EMULATOR-}"

# Gives the shells that a test starts a home of their own below DIR, so that
# whatever they write (history, universal variables, caches) stays out of the
# user's home and none of the user's configuration reaches them.
private_home() {
  local home=$1
  mkdir -p "$home"
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
  export XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state
  unset XDG_RUNTIME_DIR ZDOTDIR
}

# Runs the program with nothing inherited from the caller's environment, so
# that no colour variable reaches it: help text comes out plain.
run_clean() {
  env -i PATH=/usr/bin:/bin "${emulator[@]}" "$@"
}

# Fails unless the two strings are equal, showing both.
expect_eq() {
  local what=$1 want=$2 got=$3
  [[ $got == "$want" ]] || fail "$what: expected [$want], got [$got]"
}

# Runs the rest of the arguments (the program, through the emulator if any)
# with nothing inherited but a short stack trace asked for, its standard
# error into FILE, and fails unless it stops abnormally (status 101).
trace_into() {
  local file=$1 status=0
  shift
  env -i PATH=/usr/bin:/bin QUILL_RIG_BACKTRACE=1 "$@" >/dev/null 2>"$file" || status=$?
  expect_eq "exit status of the abnormal stop" 101 "$status"
}

# Fails unless the trace in FILE shows what the debug information gives:
# function names and source lines. main may be a frame of its own or the
# last of the functions inlined into one (i386, 32-bit ARM and riscv64 inline
# the program's run into it).
expect_named_trace() {
  grep -qE '^ +([0-9]+: )?main$' "$1" || fail "no frame names main: $(cat "$1")"
  grep -qE '^ +at src/main\.cc:[0-9]+$' "$1" ||
    fail "no frame gives a line of src/main.cc: $(cat "$1")"
}

# Writes the help texts of BINARY to DIR: the root's to DIR/root, the names
# of the commands it lists to DIR/commands (a line each, in its order) and
# the help of each command NAME to DIR/command.NAME; fails when one of them
# fails. What a completion or the manual page must offer is read from these,
# so that a command added to the program is looked for in each of them.
help_texts() {
  local binary=$1 dir=$2 status=0 name
  run_clean "$binary" --help >"$dir/root" 2>"$dir/root.err" || status=$?
  ((status == 0)) || fail "'quill_rig --help' exits $status, not 0: $(cat "$dir/root.err")"
  help_rows Commands <"$dir/root" >"$dir/commands"
  grep -qx help "$dir/commands" || fail "the root's help lists no help command: $(cat "$dir/root")"
  while read -r name; do
    run_clean "$binary" help "$name" >"$dir/command.$name" || fail "'quill_rig help $name' failed"
  done <"$dir/commands"
}

# The rows of one section ("Commands", "Options", "Arguments") of a help
# text on stdin: the name column of each row, without its indent.
help_rows() {
  awk -v heading="$1:" '
    $0 == heading { inside = 1; next }
    inside && /^  / { sub(/^  /, ""); sub(/  .*$/, ""); sub(/ +$/, ""); print; next }
    inside { exit }'
}

# The words of the rows of a section, as a command line gives them: the
# options' commas dropped, space-separated, in the help's order.
help_words() {
  help_rows "$1" | tr -d ',' | tr ' ' '\n' | grep -v '^$' | paste -sd ' ' || true
}

# The words of the list WORDS... that start with PREFIX, space-separated.
narrowed() {
  local prefix=$1 word words out=()
  shift
  read -ra words <<<"$*"
  for word in "${words[@]}"; do
    [[ $word != "$prefix"* ]] || out+=("$word")
  done
  printf '%s\n' "${out[*]}"
}

# Mode and path, below the prefix /usr, of every file that gets installed.
# Under any other prefix the zsh completion goes to share/zsh/site-functions.
# shellcheck disable=SC2034
readonly INSTALLED_FILES="755 bin/quill_rig
644 share/bash-completion/completions/quill_rig
644 share/doc/quill-rig/LICENSE
644 share/fish/vendor_completions.d/quill_rig.fish
644 share/man/man1/quill_rig.1.gz
644 share/zsh/vendor-completions/_quill_rig"

