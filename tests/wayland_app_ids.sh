#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts each program as a native Wayland client of a headless Weston of its own and
# reads, from the protocol the program sends (WAYLAND_DEBUG), the app id by which a
# Wayland desktop finds its menu entry and icon, and the title of its window.
#
#   wayland_app_ids.sh PROGRAM APP_ID CAPTION [PROGRAM APP_ID CAPTION ...]
#
# Exits 0 when every program's app id and title are right, 77 (skipped) when Weston is
# missing, 1 otherwise. Weston and every program are ended by their ids on every way
# out; each also runs under a time-out of its own, so none outlives a killed script for
# long.
set -euo pipefail

if ! command -v weston >/dev/null; then
    echo "skipped: weston is not installed (./kit test installs it)"
    exit 77
fi

export LC_ALL=C.UTF-8
weston='' program=''
# The processes to end on the way out.
started() {
    echo "$program $weston"
}
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"

# The compositor's socket goes into a runtime folder only this user may enter, as
# Wayland asks of XDG_RUNTIME_DIR.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=kit-test
unset DISPLAY
# Its kiosk shell and no input method: Weston starts no client of its own that could
# outlive it.
printf '[input-method]\npath=\n' >"$work/weston.ini"
timeout 300 weston --backend=headless-backend.so --shell=kiosk-shell.so --config="$work/weston.ini" \
    --socket="$WAYLAND_DISPLAY" --idle-time=0 --log="$work/weston.log" >/dev/null 2>&1 &
weston=$!
for ((i = 0; i < 200; i++)); do
    [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && break
    kill -0 "$weston" 2>/dev/null || fail "weston ended: $(cat "$work/weston.log")"
    sleep 0.1
done
[[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] || fail "weston did not start: $(cat "$work/weston.log")"

while (($# >= 3)); do
    path=$1 appId=$2 caption=$3
    shift 3
    name=$(basename "$path")
    log=$work/$name.log
    # As a Wayland session without X starts it: Qt chooses its platform itself.
    env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client \
        timeout 60 "$path" >"$log" 2>&1 &
    program=$!
    # The app id is sent once the window is made, right after its title.
    for ((i = 0; i < 300; i++)); do
        grep -qs 'xdg_toplevel@[0-9]*\.set_app_id(' "$log" && break
        kill -0 "$program" 2>/dev/null || fail "$name ended: $(cat "$log")"
        sleep 0.1
    done
    kill "$program"
    wait "$program" 2>/dev/null || true
    program=''

    # Every title and app id the program gave its window.
    sent=$(sed -n 's/.* -> xdg_toplevel@[0-9]*\.\(set_title(.*)\|set_app_id(.*)\)$/\1/p' "$log" |
        LC_ALL=C sort -u)
    expected="set_app_id(\"$appId\")
set_title(\"$caption\")"
    [[ $sent == "$expected" ]] || fail "$name: got
${sent:-(no window: $(cat "$log"))}
expected
$expected"
    echo "$name: $(head -1 <<<"$sent")"
done
