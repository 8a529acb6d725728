# bash completion for tarnwell-cli                         -*- shell-script -*-
# The commands and their options are read from the program's own --help, so they
# are those of the installed version, and so are the values an option offers when
# its help names them (--format csv, --format text|json). Folders complete after
# --folder and as the places to walk, files too after keep; --method offers its
# three methods.

# Prints the commands that `tarnwell-cli --help` shows in its SYNOPSIS.
_tarnwell_cli_commands()
{
    LC_ALL=C "$1" --help 2>/dev/null |
        awk '/^[A-Z]/ { synopsis = ($0 == "SYNOPSIS"); next }
             synopsis && $2 ~ /^[a-z]/ { print $2 }'
}

# Prints each option of the OPTIONS section of a command's help, one a line,
# followed by FREE when it takes a value named in capitals ("--mask MASK") or by
# the values it takes when the help names them ("--format csv", "--format
# text|json").
_tarnwell_cli_options()
{
    LC_ALL=C "$1" "$2" --help 2>/dev/null |
        awk '/^[A-Z]/ { options = ($0 == "OPTIONS"); next }
             options && /^    -/ {
                 n = split($0, w, /,? +/)
                 for (i = 2; i <= n && w[i] ~ /^-/; i++) {
                     if (w[i + 1] ~ /^[A-Z]+$/) print w[i], "FREE"
                     else if (w[i + 1] ~ /^[a-z]+(\|[a-z]+)*$/) print w[i], w[i + 1]
                     else print w[i]
                 }
             }'
}

_tarnwell_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W '$(_tarnwell_cli_commands "$1") --help --version' -- "$cur"))
        return
    fi
    local command=${words[1]}
    [[ $command == -* ]] && return

    local option value options=() takes_value=" "
    local -A choices=()
    while read -r option value; do
        [[ " ${options[*]} " == *" $option "* ]] || options+=("$option")
        [[ $value ]] && takes_value+="$option "
        [[ $value && $value != FREE ]] && choices[$option]+="${value//|/ } "
    done < <(_tarnwell_cli_options "$1" "$command")

    case $prev in
        --method)
            COMPREPLY=($(compgen -W 'delete recycle folder' -- "$cur"))
            return
            ;;
        --folder)
            _filedir -d
            return
            ;;
    esac
    if [[ ${choices[$prev]-} ]]; then
        COMPREPLY=($(compgen -W '${choices[$prev]}' -- "$cur"))
        return
    fi
    # Another option with a value (--mask MASK) takes free text.
    [[ $takes_value == *" $prev "* ]] && return
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '${options[*]}' -- "$cur"))
        return
    fi
    # The keep list holds files as well as folders.
    if [[ $command == keep ]]; then
        _filedir
        return
    fi
    _filedir -d
} &&
    complete -F _tarnwell_cli tarnwell-cli

# ex: filetype=sh
