#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The kit's translations as the sources have them: lupdate, run over the sources with
# the build's options, finds every text a file holds and no other, and every text has a
# finished translation that holds no Japanese character and the same %1 ... %9.
#
#   translations.sh LUPDATE SOURCES_LIST TS_FILE... LUPDATE_OPTION...
#
# The sources are listed one a line in SOURCES_LIST; the options begin with "-". Exits 0
# when all holds, 1 otherwise.
set -euo pipefail

lupdate=$1 sources=$2
shift 2
files=()
while (($#)) && [[ $1 != -* ]]; do
    files+=("$1")
    shift
done

started() {
    :
}
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"

# The placeholders %1 ... %9 of a text, in order.
placeholders() {
    grep -o '%[1-9]' <<<"$1" | sort | tr -d '\n' || true
}

for ts in "${files[@]}"; do
    name=$(basename "$ts")
    cp "$ts" "$work/$name"
    "$lupdate" "$@" "@$sources" -ts "$work/$name" >"$work/lupdate.log" 2>&1 ||
        fail "lupdate: $(cat "$work/lupdate.log")"
    diff -u "$ts" "$work/$name" ||
        fail "$name is not as the sources have it: refresh it with the target update_translations"

    # One message a record: its source and its translation, each on one line.
    messages=$(tr '\n' '\r' <"$ts" | sed 's|</message>|&\n|g' | grep '<message')
    [[ -n $messages ]] || fail "$name holds no text"
    while IFS= read -r message; do
        source=$(sed -n 's|.*<source>\(.*\)</source>.*|\1|p' <<<"$message")
        translation=$(sed -n 's|.*<translation>\(.*\)</translation>.*|\1|p' <<<"$message")
        [[ -n $translation ]] || fail "$name: no finished translation of $(tr '\r' '\n' <<<"$source")"
        if holdsJapanese "$translation"; then
            fail "$name: Japanese in the translation of $(tr '\r' '\n' <<<"$source")"
        fi
        [[ $(placeholders "$source") == $(placeholders "$translation") ]] ||
            fail "$name: other placeholders in the translation of $(tr '\r' '\n' <<<"$source")"
    done <<<"$messages"
    echo "$name: $(wc -l <<<"$messages") texts"
done
