# bash completion for clipsnare-cli
_clipsnare_cli()
{
    local cur prev command
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    command=${COMP_WORDS[1]}
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'adapters scan fetch --help --version' -- "$cur"))
        return
    fi
    case $prev in
        -r|--keylog|--deployment|--replay|--ca-file|-o)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --save-requests)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        -i)
            # The adapters' names, as the command lists them.
            COMPREPLY=($(compgen -W "$(clipsnare-cli adapters 2>/dev/null | cut -f2)" -- "$cur"))
            return ;;
        --timeout|--max-time|--header)
            return ;;
    esac
    case $command in
        scan)
            COMPREPLY=($(compgen -W '-r -i --keylog --save-requests --deployment --json --stats --help' -- "$cur")) ;;
        fetch)
            COMPREPLY=($(compgen -W '-o --replay --header --ca-file --timeout --max-time --deployment --stream --help' -- "$cur")) ;;
        adapters)
            COMPREPLY=($(compgen -W '--help' -- "$cur")) ;;
    esac
}
complete -F _clipsnare_cli clipsnare-cli
