#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the validators Debian has for what a desktop reads of the programs: the menu
# entries (*.desktop), the AppStream metainfo (*.metainfo.xml) and the manual pages
# (*.1). Any error or warning fails; AppStream's pedantic hints are not warnings.
#
#   desktop_files.sh FILE...
#
# Exits 0 when every file passes, 77 (skipped) when a validator is missing, 1 otherwise.
set -euo pipefail

for tool in desktop-file-validate appstreamcli man; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (./kit test installs it)"
        exit 77
    fi
done

failed=0
for file; do
    case $file in
    *.desktop) report=$(timeout 60 desktop-file-validate "$file" 2>&1) || failed=1 ;;
    *.metainfo.xml) report=$(timeout 60 appstreamcli validate --no-net --strict "$file" 2>&1) || failed=1 ;;
    *.1) report=$(LC_ALL=C.UTF-8 MANWIDTH=80 timeout 60 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null) || failed=1 ;;
    *)
        echo "FAIL: $file: no validator for this kind of file" >&2
        exit 1
        ;;
    esac
    # desktop-file-validate and man say nothing of a good file.
    if [[ $file != *.metainfo.xml && -n $report ]]; then
        failed=1
    fi
    echo "$file:${report:+
$report}"
done
exit "$failed"
