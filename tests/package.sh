#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the kit's Debian package from a build with CPack into a scratch folder, unpacks
# it there and checks it: the files it holds, nothing more or less; its licence; what
# each program's menu entry and metainfo say; that each program runs from the unpacked
# tree with no display and tells its version and licence; its dependencies; and
# lintian, which must find no error or warning.
#
#   package.sh BUILD_DIR VERSION PROGRAM APP_ID TITLE EXEC MIME_TYPES [PROGRAM ...]
#
# EXEC is the menu entry's Exec line; MIME_TYPES its MimeType line, empty for none.
# Exits 0 when all is right, 77 (skipped) when a packaging tool is missing, 1 otherwise.
set -euo pipefail

for tool in cpack dpkg-deb dpkg-shlibdeps file lintian appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (./kit test installs it)"
        exit 77
    fi
done

build=$1 version=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM # so that the scratch folder goes on these too

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

timeout 300 cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/*.deb)
deb=${debs[0]}
[[ ${#debs[@]} == 1 && $deb == "$work/out/talveron-kit_${version}_"*.deb ]] ||
    { fail "expected one talveron-kit_${version}_ARCH.deb, got: ${debs[*]}"; exit 1; }
echo "package: ${deb##*/}"
root=$work/root
dpkg-deb -x "$deb" "$root"

# Every file and link, as point 1 of the install lists them, Debian's two documents and
# the README.
expected=(usr/share/doc/talveron-kit/changelog.gz usr/share/doc/talveron-kit/copyright
    usr/share/doc/talveron-kit/README.md.gz)
args=("$@")
while (($# >= 5)); do
    program=$1 id=$2
    shift 5
    expected+=("usr/bin/$program" "usr/share/applications/$id.desktop"
        "usr/share/metainfo/$id.metainfo.xml" "usr/share/man/man1/$program.1.gz"
        "usr/share/bash-completion/completions/$program")
    for size in 32 64 128 256; do
        expected+=("usr/share/icons/hicolor/${size}x$size/apps/$id.png")
    done
done
held=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
listed=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[[ $held == "$listed" ]] || fail "the package holds other files than the install's:
$(diff <(echo "$listed") <(echo "$held") || true)"

# One line of a file, exactly, once.
hasLine() {
    local file=$1 line=$2
    [[ $(grep -cxF -- "$line" "$root/$file" || true) == 1 ]] || fail "$file lacks the line: $line"
}

# The lines LINE..., one after the other, as a paragraph of a file.
hasParagraph() {
    local file=$1 paragraph
    shift
    paragraph=$(printf '%s\n' "$@")
    [[ $'\n'$(cat "$root/$file")$'\n\n' == *$'\n'"$paragraph"$'\n\n'* ]] ||
        fail "$file lacks the paragraph:
$paragraph"
}

# The licence, in the form Debian's tools read: the kit under the GPL, the metainfo
# files under a licence that lets software centres use them freely.
copyright=usr/share/doc/talveron-kit/copyright
hasLine "$copyright" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
hasParagraph "$copyright" "Files: *" "Copyright: 2026 the Talveron Kit maintainers" "License: GPL-3+"
hasParagraph "$copyright" "Files: desktop/*.metainfo.xml.in" \
    "Copyright: 2026 the Talveron Kit maintainers" "License: FSFAP"
grep -qF "On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in \`/usr/share/common-licenses/GPL-3'." "$root/$copyright" ||
    fail "$copyright does not point to the GPL's text"

set -- "${args[@]}"
while (($# >= 5)); do
    program=$1 id=$2 title=$3 exec=$4 mimeTypes=$5
    shift 5
    entry=usr/share/applications/$id.desktop
    if [[ -f $root/$entry ]]; then
        hasLine "$entry" "Name=$title"
        hasLine "$entry" "Exec=$exec"
        hasLine "$entry" "TryExec=$program"
        hasLine "$entry" "Icon=$id"
        hasLine "$entry" "StartupWMClass=$title"
        if [[ -n $mimeTypes ]]; then
            hasLine "$entry" "MimeType=$mimeTypes"
        elif grep -q '^MimeType=' "$root/$entry"; then
            fail "$entry declares MIME types: $(grep '^MimeType=' "$root/$entry")"
        fi
    fi
    metainfo=usr/share/metainfo/$id.metainfo.xml
    if [[ -f $root/$metainfo ]]; then
        hasLine "$metainfo" "  <id>$id</id>"
        hasLine "$metainfo" "  <name>$title</name>"
        hasLine "$metainfo" "  <metadata_license>FSFAP</metadata_license>"
        hasLine "$metainfo" "  <project_license>GPL-3.0-or-later</project_license>"
        hasLine "$metainfo" "  <launchable type=\"desktop-id\">$id.desktop</launchable>"
        hasLine "$metainfo" "    <binary>$program</binary>"
        grep -qxE "    <release version=\"${version//./\\.}\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"/>" \
            "$root/$metainfo" || fail "$metainfo does not name the release $version with its date"
    fi
    for size in 32 64 128 256; do
        icon=usr/share/icons/hicolor/${size}x$size/apps/$id.png
        [[ ! -f $root/$icon || $(file -b "$root/$icon") == "PNG image data, $size x $size,"* ]] ||
            fail "$icon: $(file -b "$root/$icon")"
    done
    # Without a display, as a shell on a server runs it.
    ran=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        timeout 30 "$root/usr/bin/$program" --version 2>&1) || fail "$program --version failed: $ran"
    [[ $(head -1 <<<"$ran") == "$program $version" &&
        $(grep -cxF 'License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.' \
            <<<"$ran") == 1 ]] || fail "$program --version printed: $ran"
done

# The metainfo files with their menu entries and icons, as software centres read them.
report=$(timeout 120 appstreamcli validate-tree --no-net --strict "$root" 2>&1) ||
    fail "appstreamcli validate-tree:
$report"

depends=$(dpkg-deb -f "$deb" Depends) recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
# The libraries, computed; a Japanese font for the captions. Qt's X11 plugin comes with
# libqt6gui6; its Wayland plugin and its translations are only recommended.
for needed in 'fonts-ipafont-gothic \| fonts-noto-cjk \| fonts-vlgothic' \
    'libqt6widgets6 \(>= [0-9.]+\)' 'libqt6gui6 \(>= [0-9.]+\)' \
    'libstdc\+\+6 \(>= [0-9.]+\)' 'libc6 \(>= [0-9.]+\)'; do
    grep -qE "(^|, )$needed(,|$)" <<<"$depends" || fail "Depends lacks $needed"
done
for unwanted in qt6-qpa-plugins qt6-wayland qt6-translations-l10n; do
    ! grep -qE "(^|[ ,|])$unwanted([ ,|(]|$)" <<<"$depends" || fail "Depends names $unwanted"
done
[[ $recommends == "qt6-wayland, qt6-translations-l10n" ]] || fail "Recommends: $recommends"

# lintian's own verdict; its hints are printed for the log.
timeout 300 lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian found errors or warnings"
grep -v '^running with root' "$work/lintian.log" || true

exit "$failed"
