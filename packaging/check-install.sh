#!/usr/bin/env bash
# Installs the build into a scratch folder (DESTDIR) and checks what a user's system gets: the
# program, its core library and backend plug-ins and how they find the library, the menu entry and what it names, icon, metainfo, manual
# page, licence, documentation
# and the samples with every clip they play. The validators (desktop-file-validate from
# desktop-file-utils, appstreamcli from appstream, man from man-db) are used when installed; a
# run without one of them ends with exit code 77, which ctest reports as skipped.
# Usage: check-install.sh <build folder> <source folder> <install prefix> <application id> <clips made: 0|1>
set -uo pipefail
build="$1" source="$2" prefix="$3" id="$4" clips="$5"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if ! DESTDIR="$scratch" cmake --install "$build" >"$scratch.log" 2>&1; then
    cat "$scratch.log"
    rm -f "$scratch.log"
    echo "FAIL: cmake --install"
    exit 1
fi
rm -f "$scratch.log"
root="$scratch$prefix"

failures=0
skipped=()
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The value of a key of the desktop file's [Desktop Entry] group.
entry() {
    sed -n "/^\[Desktop Entry\]/,/^\[/s/^$1=//p" "$desktop" | head -n 1
}

[ -f "$root/bin/QELSample" ] && [ -x "$root/bin/QELSample" ] || fail "no program bin/QELSample"

# The backend plug-ins the build made, in the program's plug-in folder (<libdir>/QELSample).
for plugin in "$build"/app/libqelbackend_*.so; do
    [ -e "$plugin" ] || continue
    name="$(basename "$plugin")"
    found="$(find "$root" -path "*/QELSample/$name" -type f 2>/dev/null | head -n 1)"
    [ -n "$found" ] || fail "plug-in $name is not installed in <libdir>/QELSample"
done

# The core library beside the plug-ins. The installed program and plug-ins find it there by a
# RUNPATH relative to their own folder (so the tree can be moved), not in the build tree.
core="$(find "$root" -path "*/QELSample/libqelcore.so" -type f 2>/dev/null | head -n 1)"
if [ -z "$core" ]; then
    fail "the core library libqelcore.so is not installed in <libdir>/QELSample"
else
    users=("$root/bin/QELSample")
    for plugin in "$(dirname "$core")"/libqelbackend_*.so; do
        [ -e "$plugin" ] && users+=("$plugin")
    done
    if command -v readelf >/dev/null; then
        for file in "${users[@]}"; do
            runpath="$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')"
            [ -n "$runpath" ] || fail "$(basename "$file") has no RUNPATH"
            IFS=: read -ra entries <<<"$runpath"
            for entry in "${entries[@]}"; do
                case "$entry" in
                '$ORIGIN' | '$ORIGIN/'*) ;;
                *) fail "$(basename "$file"): RUNPATH $runpath has $entry, not relative to its folder" ;;
                esac
            done
        done
    else
        skipped+=("readelf (binutils)")
    fi
    if command -v ldd >/dev/null; then
        for file in "${users[@]}"; do
            out="$(ldd "$file" 2>&1)"
            missing="$(grep "not found" <<<"$out" | tr -s ' \t\n' ' ')"
            # The path runs to the load address, so that one with a blank in it is read whole.
            found="$(sed -n 's/^[[:space:]]*libqelcore\.so => \(\/.*\) (0x[0-9a-fA-F]*)$/\1/p' <<<"$out")"
            if [ -n "$missing" ]; then
                fail "$(basename "$file") does not find:$missing"
            elif [ -z "$found" ] || [ "$(realpath -m "$found")" != "$(realpath "$core")" ]; then
                fail "$(basename "$file") finds libqelcore.so at '${found:-nowhere}', not at the installed one"
            fi
        done
    else
        skipped+=("ldd (libc-bin)")
    fi
fi

desktop="$root/share/applications/$id.desktop"
if [ ! -f "$desktop" ]; then
    fail "no menu entry share/applications/$id.desktop"
else
    if command -v desktop-file-validate >/dev/null; then
        # Hints and warnings fail too: they are printed, errors also set the exit code.
        out="$(desktop-file-validate "$desktop" 2>&1)"
        [ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
    else
        skipped+=("desktop-file-validate (desktop-file-utils)")
    fi
    for key in Exec TryExec; do
        program="$(entry "$key" | cut -d' ' -f1)"
        [ -x "$root/bin/$program" ] || fail "$key=$program is not the installed program"
    done
    [ "$(entry Icon)" = "$id" ] || fail "Icon=$(entry Icon), expected $id"
    path="$(entry Path)"
    [ "$path" = "$prefix/share/qelsample/samples" ] || fail "Path=$path is not the samples folder"
    for sample in "$source"/samples/*.ini; do
        [ -f "$scratch$path/$(basename "$sample")" ] \
            || fail "sample $(basename "$sample") is not in the folder of Path=$path"
    done
fi

svg="$root/share/icons/hicolor/scalable/apps/$id.svg"
png="$root/share/icons/hicolor/256x256/apps/$id.png"
[ -f "$svg" ] && grep -q "<svg" "$svg" || fail "no SVG icon in hicolor/scalable/apps"
if [ ! -f "$png" ]; then
    fail "no PNG icon in hicolor/256x256/apps"
else
    # A PNG starts with its signature and the IHDR chunk: width and height at bytes 16 and 20.
    header="$(od -An -tx1 -N24 "$png" | tr -d ' \n')"
    [ "${header:0:16}" = "89504e470d0a1a0a" ] || fail "$id.png is not a PNG file"
    [ "${header:32:16}" = "0000010000000100" ] || fail "$id.png is not 256 x 256 pixels"
fi

metainfo="$root/share/metainfo/$id.metainfo.xml"
if [ ! -f "$metainfo" ]; then
    fail "no metainfo share/metainfo/$id.metainfo.xml"
else
    if command -v appstreamcli >/dev/null; then
        out="$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1)" \
            || fail "appstreamcli validate: $out"
    else
        skipped+=("appstreamcli (appstream)")
    fi
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
        || fail "the metainfo does not launch $id.desktop"
fi

man_page="$root/share/man/man1/QELSample.1.gz"
if [ ! -f "$man_page" ]; then
    fail "no manual page share/man/man1/QELSample.1.gz"
elif command -v man >/dev/null; then
    # Rendered as man shows it; groff's warnings (unknown macros, bad escapes) fail the check.
    out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)"
    [ -z "$out" ] || fail "man: $out"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q "$prefix/share/qelsample/samples" \
        || fail "the manual page does not name the samples folder"
else
    skipped+=("man (man-db)")
fi

doc="$root/share/doc/qelsample"
grep -q "MIT License" "$doc/LICENSE" 2>/dev/null || fail "no licence in share/doc/qelsample/LICENSE"
grep -q "^License: Expat" "$doc/copyright" 2>/dev/null || fail "no share/doc/qelsample/copyright"
for file in "$source"/docs/*.md; do
    [ -f "$doc/$(basename "$file")" ] || fail "docs/$(basename "$file") is not installed"
done

# Every clip a sample names is installed where the sample looks for it: beside the sample for a
# relative path.
if [ "$clips" = 1 ]; then
    for sample in "$root"/share/qelsample/samples/*.ini; do
        while read -r clip; do
            case "$clip" in
            /*) fail "$(basename "$sample") names the absolute path $clip" ;;
            *) [ -s "$(dirname "$sample")/$clip" ] || fail "$(basename "$sample"): $clip is not installed" ;;
            esac
        done < <(sed -n 's/^[[:space:]]*[Ff][Ii][Ll][Ee][[:space:]]*[=:][[:space:]]*\([^[:space:]]*\).*/\1/p' "$sample")
    done
else
    skipped+=("the samples' clips (gst-launch-1.0 from gstreamer1.0-tools)")
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) of the installed tree failed"
    exit 1
fi
if [ ${#skipped[@]} -gt 0 ]; then
    printf 'not checked, tool not installed: %s\n' "${skipped[@]}"
    exit 77
fi
echo "installed tree complete"
