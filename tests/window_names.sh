#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts each program on an X server of its own and reads what a task bar names its
# window by: WM_CLASS (instance and class) and _NET_WM_ICON_NAME, beside the caption.
#
#   window_names.sh PROGRAM TITLE CAPTION [PROGRAM TITLE CAPTION ...]
#
# Exits 0 when every program's names are right, 77 (skipped) when Xvfb is missing, 1
# otherwise. The server and every program are ended on every way out; each also runs
# under a time-out of its own, so none outlives a killed script for long.
set -euo pipefail

if ! command -v Xvfb >/dev/null; then
    echo "skipped: Xvfb is not installed (./kit installs it)"
    exit 77
fi

export LC_ALL=C.UTF-8 # xprop prints UTF-8 names as they are
xvfb='' program=''
# The processes to end on the way out.
started() {
    echo "$program $xvfb"
}
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"

startXvfb

# The one mapped window on the root, or nothing yet.
mappedWindow() {
    local id
    for id in $(timeout 5 xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        if timeout 5 xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
            echo "$id"
            return
        fi
    done
}

while (($# >= 3)); do
    path=$1 title=$2 caption=$3
    shift 3
    name=$(basename "$path")
    QT_QPA_PLATFORM=xcb timeout 60 "$path" >"$work/$name.log" 2>&1 &
    program=$!
    window=
    for ((i = 0; i < 300; i++)); do
        window=$(mappedWindow)
        [[ -n $window ]] && break
        kill -0 "$program" 2>/dev/null || fail "$name ended: $(cat "$work/$name.log")"
        sleep 0.1
    done
    [[ -n $window ]] || fail "$name showed no window"

    names=$(timeout 5 xprop -id "$window" WM_CLASS _NET_WM_ICON_NAME _NET_WM_NAME)
    expected="WM_CLASS(STRING) = \"$name\", \"$title\"
_NET_WM_ICON_NAME(UTF8_STRING) = \"$title\"
_NET_WM_NAME(UTF8_STRING) = \"$caption\""
    [[ $names == "$expected" ]] || fail "$name: got
$names
expected
$expected"
    echo "$name: $(head -1 <<<"$names")"

    kill "$program"
    wait "$program" 2>/dev/null || true
    program=''
done
