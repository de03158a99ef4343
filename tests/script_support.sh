# SPDX-License-Identifier: GPL-3.0-or-later
# What the kit's shell tests share; each sources it after its own checks. It makes a
# scratch folder, $work, and on every way out ends the processes whose ids the test's
# function `started` prints (by id, never by name) and removes the folder.
work=$(mktemp -d)
cleanup() {
    local pid
    for pid in $(started); do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM # so that cleanup runs on these too

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Whether `text` holds a Japanese character: kana, kanji, or a full-width or half-width
# form.
holdsJapanese() {
    grep -qP '[\x{3000}-\x{30FF}\x{4E00}-\x{9FFF}\x{FF00}-\x{FFEF}]' <<<"$1"
}

# Starts an X server of the test's own, its id in $xvfb for the test's `started`, and
# exports DISPLAY for it. Xvfb picks a free display itself and writes its number once it
# takes clients; with -noreset it stays as it is when the last client leaves between two
# programs.
startXvfb() {
    timeout 120 Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 \
        3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    local i display=''
    for ((i = 0; i < 100; i++)); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    read -r display <"$work/display" || true
    [[ -n $display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=:$display
}
