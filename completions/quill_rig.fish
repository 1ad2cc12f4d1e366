# fish completion for quill_rig.

# Whether the words before the cursor, program name dropped, are exactly the
# arguments given (none: the cursor is at the command word).
function __quill_rig_after
    set -l words (commandline -opc)
    test "$words[2..-1]" = "$argv"
end

complete -c quill_rig -f

# As in the help: bench has no description.
complete -c quill_rig -n __quill_rig_after -a bench
complete -c quill_rig -n __quill_rig_after -a help \
    -d 'Print this message or the help of the given subcommand(s)'
complete -c quill_rig -n '__quill_rig_after; or __quill_rig_after bench' \
    -s h -l help -d 'Print help'

# After help, only the first name: neither command has subcommands of its own.
complete -c quill_rig -n '__quill_rig_after help' -a 'bench help'
