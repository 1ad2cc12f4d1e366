# bash completion for quill_rig                              -*- shell-script -*-
# Installed as bash-completion/completions/quill_rig, where bash-completion
# loads it on first use; it needs nothing from bash-completion itself.

_quill_rig() {
  local where=root i
  # Walk the words before the cursor the way the program reads them. Once a
  # help flag or a word the program rejects is passed, nothing more matters
  # to it, so nothing is offered.
  for ((i = 1; i < COMP_CWORD; i++)); do
    case $where:${COMP_WORDS[i]} in
      root:bench) where=bench ;;
      root:help) where=help ;;
      help:bench | help:help) where=leaf ;;
      *) COMPREPLY=(); return ;;
    esac
  done

  local words
  case $where in
    root) words='bench help -h --help' ;;
    bench) words='-h --help' ;;
    help) words='bench help' ;;  # neither has subcommands to name after it
    leaf) words='' ;;
  esac
  local cur=${COMP_WORDS[COMP_CWORD]}
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

complete -F _quill_rig quill_rig
