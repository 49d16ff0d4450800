# complete.bash WORD...: the candidates bash-completion offers for the
# command line made of WORDs (as typed, quotes and backslashes included),
# the cursor at the end of the last; one per line. The completion is loaded
# the way bash-completion loads it on first use, from
# $BASH_COMPLETION_USER_DIR/completions/COMMAND, so its file name counts.
source /usr/share/bash-completion/bash_completion || exit 1
__load_completion "$1" || { echo "no completion for $1" >&2; exit 1; }
spec=$(complete -p "$1") || exit 1
[[ $spec =~ -F\ ([^ ]+) ]] || { echo "not a function: $spec" >&2; exit 1; }
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
"${BASH_REMATCH[1]}" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
printf '%s\n' "${COMPREPLY[@]}"
