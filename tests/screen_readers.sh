#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader such as Orca gets of each window: starts each program on an X
# server of its own with the accessibility bus of a session bus of its own (AT-SPI), walks
# the program's tree of accessible objects there, and checks the roles, names and
# descriptions that must be in it, in Japanese and in English. Run it under
# dbus-run-session.
#
#   screen_readers.sh PLAVE RUXMOD BRASKEL   (the programs' paths)
#
# Exits 0 when every window tells what it must, 77 (skipped) when Xvfb or AT-SPI's bus
# (Debian's at-spi2-core) is missing or there is no session bus, 1 otherwise. The server
# and every program are ended on every way out; each also runs under a time-out of its own.
set -euo pipefail

launcher=/usr/libexec/at-spi-bus-launcher
if ! command -v Xvfb >/dev/null; then
    echo "skipped: Xvfb is not installed (./kit installs it)"
    exit 77
fi
if [[ ! -x $launcher ]]; then
    echo "skipped: AT-SPI's bus ($launcher) is not installed (./kit installs at-spi2-core)"
    exit 77
fi
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    echo "skipped: no session bus (run it under dbus-run-session)"
    exit 77
fi

export LC_ALL=C.UTF-8
xvfb='' program=''
started() {
    echo "$program $xvfb"
}
# shellcheck source=tests/script_support.sh
source "$(dirname "$0")/script_support.sh"

# The accessibility bus keeps its socket in the runtime folder: this test's own.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

startXvfb

# Asking the session bus for it starts the accessibility bus, as a desktop session does.
a11y=$(timeout 10 dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress) || fail "AT-SPI's bus did not start"
a11y=${a11y//[[:space:]]/}

# A property of the AT-SPI object PATH of the program on bus name BUS.
property() {
    timeout 5 dbus-send --bus="$a11y" --print-reply=literal --dest="$1" "$2" \
        org.freedesktop.DBus.Properties.Get string:org.a11y.atspi.Accessible "string:$3" |
        sed 's/^ *variant *//'
}

# The tree below the object PATH of BUS, a line an object, indented by its depth:
# ROLE "NAME" "DESCRIPTION".
walk() {
    local bus=$1 path=$2 indent=$3 role child
    role=$(timeout 5 dbus-send --bus="$a11y" --print-reply=literal --dest="$bus" "$path" \
        org.a11y.atspi.Accessible.GetRoleName | sed 's/^ *//')
    echo "$indent$role \"$(property "$bus" "$path" Name)\" \"$(property "$bus" "$path" Description)\""
    for child in $(timeout 5 dbus-send --bus="$a11y" --print-reply --dest="$bus" "$path" \
        org.a11y.atspi.Accessible.GetChildren | sed -n 's/^ *object path "\(.*\)"$/\1/p'); do
        walk "$bus" "$child" "$indent  "
    done
}

# The bus name of the program whose application object is named TITLE, once it is there.
application() {
    local name
    for name in $(timeout 5 dbus-send --bus="$a11y" --print-reply=literal \
        --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames); do
        if [[ $name == :* ]] &&
            [[ $(property "$name" /org/a11y/atspi/accessible/root Name 2>/dev/null) == "$1" ]]; then
            echo "$name"
            return
        fi
    done
}

# The locale the programs start in, as `env` arguments: the test's own (the texts as the
# sources write them) until an English one is set below.
locale=()

# Starts PROGRAM (with its arguments) in `locale` and checks that its tree holds each
# expected line; in English, that no line holds a Japanese character.
check() {
    local title=$1 expected=$2 name bus line tree
    shift 2
    name=$(basename "$1")
    env "${locale[@]}" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb timeout 60 "$@" \
        >"$work/$name.log" 2>&1 &
    program=$!
    bus=
    for ((i = 0; i < 100; i++)); do
        bus=$(application "$title")
        [[ -n $bus ]] && break
        kill -0 "$program" 2>/dev/null || fail "$name ended: $(cat "$work/$name.log")"
        sleep 0.1
    done
    [[ -n $bus ]] || fail "$name never appeared on AT-SPI's bus"
    tree=$(walk "$bus" /org/a11y/atspi/accessible/root "")
    echo "$tree"
    while IFS= read -r line; do
        grep -qxF -- "$line" <<<"$tree" || fail "$name: no line
$line"
    done <<<"$expected"
    if ((${#locale[@]})) && holdsJapanese "$tree"; then
        fail "$name: Japanese in English"
    fi
    kill "$program"
    wait "$program" 2>/dev/null || true
    program=''
}

: >"$work/part.001"
check PLAVE "  filler \"PLAVE  リストの順番でファイルを結合\" \"\"
    list \"結合するﾌｧｲﾙ\" \"\"
      list item \"$work/part.001\" \"\"
    push button \"結合して保存\" \"Ctrl+S\"
    push button \"PATH順にソート\" \"\"
    push button \"上に移動\" \"Ctrl+Up\"
    push button \"下に移動\" \"Ctrl+Down\"
    push button \"削除\" \"Delete\"" "$1" "$work/part.001"
check RUXMOD "    text \"ｺｰﾄﾞ\" \"\"
    push button \"変換\" \"\"" "$2"
use="ｺｰﾄﾞﾘｽﾄをﾄﾞﾛｯﾌﾟするか Ctrl+O で開くと、隣に TALVERON.TXT を書きます"
check BRASKEL "  filler \"Talveron.txt Maker\" \"$use\"
    check box \"Case of QOX's Codelist.ini\" \"$use\"" "$3"

# The same in English, as a screen reader set to English speaks it.
locale=(-u LANGUAGE -u LC_ALL LANG=en_US.UTF-8)
check PLAVE "  filler \"PLAVE  Join files in list order\" \"\"
    list \"Files to join\" \"\"
      list item \"$work/part.001\" \"\"
    push button \"Join and Save\" \"Ctrl+S\"
    push button \"Sort by Path\" \"\"
    push button \"Move Up\" \"Ctrl+Up\"
    push button \"Move Down\" \"Ctrl+Down\"
    push button \"Delete\" \"Delete\"" "$1" "$work/part.001"
check RUXMOD "    text \"Codes\" \"\"
    push button \"Convert\" \"\"" "$2"
use="Drop a code list here or open one with Ctrl+O to write TALVERON.TXT beside it"
check BRASKEL "  filler \"Talveron.txt Maker\" \"$use\"
    check box \"Case of QOX's Codelist.ini\" \"$use\"" "$3"
