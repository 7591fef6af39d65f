# bash completion for padwright-cli                                  -*- shell-script -*-

_padwright_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # Everything after "--" is an input.
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir
            return
        fi
    done

    case $prev in
        --sep | --ext | --widths | --right)
            return
            ;;
        -d | --delimiter)
            COMPREPLY=($(compgen -W 'comma semicolon tab pipe colon space' -- "$cur"))
            return
            ;;
        -j | --jobs | --threads)
            COMPREPLY=($(compgen -W '1 2 4 8' -- "$cur"))
            return
            ;;
        -o | --output)
            _filedir -d
            return
            ;;
        --layout | --save-layout)
            _filedir
            return
            ;;
        --extra-fields)
            COMPREPLY=($(compgen -W 'error ignore' -- "$cur"))
            return
            ;;
        --overflow)
            COMPREPLY=($(compgen -W 'error truncate' -- "$cur"))
            return
            ;;
        --width-unit)
            COMPREPLY=($(compgen -W 'bytes chars display' -- "$cur"))
            return
            ;;
        --eol)
            COMPREPLY=($(compgen -W 'crlf lf none' -- "$cur"))
            return
            ;;
        --encoding | --input-encoding)
            # Common names only (iconv knows many more), matched whatever the letter case.
            local names='UTF-8 ISO-8859-1 ISO-8859-15 CP1252 CP437 CP850 ASCII IBM037 IBM500 UTF-16'
            COMPREPLY=($(compgen -W "$names" -- "${cur^^}"))
            return
            ;;
        --unmappable)
            COMPREPLY=($(compgen -W 'error replace transliterate' -- "$cur"))
            return
            ;;
        --short-records)
            COMPREPLY=($(compgen -W 'error pad' -- "$cur"))
            return
            ;;
    esac

    $split && return

    case $cur in
        -*)
            COMPREPLY=($(compgen -W '--sep --whole-file --per-block -o --output --ext -j --jobs --threads
                -q --quiet --csv -d --delimiter --header --skip-lines --comment --trailing-delimiter --auto --detect --widths --overflow --right --layout
                --extra-fields --save-layout --infer-types --width-unit --eol --encoding --input-encoding
                --unmappable --verify --to-csv --short-records -h --help --version --' -- "$cur"))
            return
            ;;
    esac

    _filedir
} &&
    complete -F _padwright_cli padwright-cli

# ex: filetype=sh
