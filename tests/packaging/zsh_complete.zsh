# Prints, one per line, the matches that zsh's completion system offers for a
# command line, with the completion functions found in DIR. compinit keeps
# what it finds in the file DUMP, which a later run with the same functions
# reads in place of scanning every directory of fpath again.
# Usage: zsh -f zsh_complete.zsh DIR LINE DUMP
# Completion needs the line editor, so an interactive zsh runs on a
# pseudo-terminal; a compadd wrapper prints each match it is given. The marks
# are written split in two so that the terminal's echo of the commands never
# contains them. A shell that never answers blocks a read: the test's time
# limit ends it.
zmodload zsh/zpty || exit 2
dir=$1 line=$2 dump=$3

zpty z zsh -f -i
zpty -w z "PS1='<p''s>' PS2= RPS1=; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -d ${(q)dump}"
zpty -w z 'compadd() { local -a m; builtin compadd -O m "$@"; print -rl -- "<""m>"${^m}; builtin compadd "$@"; }'
zpty -w z "print -r -- '<''ready>'"
zpty -r z REPLY '*<ready>*' || exit 2
# Typed before the line editor has set up the terminal, the line would be
# flushed with the rest of the input: its prompt comes first.
zpty -r z REPLY '*<ps>*' || exit 2
zpty -w -n z "$line"$'\t'
# End of line, kill it, then ask for a mark that follows every match.
zpty -w -n z $'\C-e\C-u'
zpty -w z "print -r -- '<''done>'"
zpty -r z REPLY '*<done>*' || exit 2
zpty -d z
print -r -- "${REPLY//$'\r'/}" | grep -o '<m>[^[:space:][:cntrl:]<]*' | sed 's/^<m>//' | sort -u
