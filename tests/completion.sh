#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks each program's bash completion in a plain bash, without bash-completion: its
# file parses, its options are those the program's --help lists, and what it offers as
# the completion of a word, set up by hand as bash sets it up before it calls the
# completion (COMP_WORDS, COMP_CWORD).
#
#   completion.sh COMPLETIONS_DIR PROGRAM_PATH...
#
# Exits 0 when every check passes, 1 otherwise.
set -euo pipefail

completions=$(realpath "$1")
shift
started() { :; }
source "$(dirname "$0")/script_support.sh"

# Files of a folder to complete: an option-like name, one with a space, a folder.
mkdir -p "$work/files/parts"
touch "$work/files/x.001" "$work/files/x.002" "$work/files/a b.txt" "$work/files/-dash"

failed=0
failure() {
    echo "FAIL: $*" >&2
    failed=1
}

# What the completion of COMMAND offers for the last of WORDS, one per line, sorted:
# the words are COMP_WORDS as bash splits them, the last the word completed.
offers() {
    local command=$1
    shift
    (cd "$work/files" && env -i PATH="$PATH" bash --norc --noprofile -c '
        file=$1
        shift
        source "$file" || exit 1
        registered=$(complete -p "$1") || exit 1
        function=${registered#*-F }
        function=${function%% *}
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$*
        COMP_POINT=${#COMP_LINE}
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort
    ' bash "$completions/$command" "$command" "$@")
}

# Checks that completing the last of WORDS offers EXPECTED (lines, any order).
expect() {
    local expected=$1 got
    shift
    got=$(offers "$@") || { failure "completing '$*' failed"; return; }
    expected=$(printf '%s' "$expected" | LC_ALL=C sort)
    [[ $got == "$expected" ]] || failure "completing '$*' offers:
$got
instead of:
$expected"
}

for program; do
    command=${program##*/}
    file=$completions/$command
    echo "$file"
    bash -n "$file" || { failure "$file does not parse"; continue; }
    # The options of --help: "  -o, --output <OUT>  ..." and "  --force-parts  ...".
    options=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help |
        grep -oE '^  (-[A-Za-z], )?--[a-z-]+' | tr -s ', ' '\n' | grep . | LC_ALL=C sort)
    [[ -n $options ]] || failure "$program --help lists no options"
    expect "$options" "$command" -
    expect "$(grep -x -- '--h.*' <<<"$options")" "$command" --h
    # After --, no options; only plave and braskel take files.
    files=$'-dash\na b.txt\nparts\nx.001\nx.002'
    case $command in
    plave | braskel)
        expect "$files" "$command" ''
        expect $'x.001\nx.002' "$command" -V x
        expect "a b.txt" "$command" "a"
        expect "-dash" "$command" x.001 -- -
        ;;
    *)
        expect "" "$command" ''
        expect "" "$command" -- -
        ;;
    esac
done

# plave's values of --hash, also after "=", which bash makes a word of its own; the
# output's name, even one that looks like an option.
expect $'crc32\nmd5\nsha1\nsha256' plave --hash ''
expect $'sha1\nsha256' plave -f --hash sh
expect $'crc32\nmd5\nsha1\nsha256' plave --hash =
expect "md5" plave --hash = m
expect "-dash" plave -o -
expect $'x.001\nx.002' plave --output = x

exit "$failed"
