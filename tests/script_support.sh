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
