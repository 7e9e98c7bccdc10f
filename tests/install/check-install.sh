#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks the installed tree: every
# file in its place, the desktop entry, AppStream metadata and manual pages
# accepted by their validators, the icon sizes drawn at their size, and the
# installed programs finding their files.
# Usage: check-install.sh BUILD_DIR SCRATCH_DIR
set -uo pipefail
build=$1
prefix=$2/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

id=org.skylumen.Skylumen
expected=(
  bin/Skylumen bin/Skylumen64 bin/skylumen-cli
  share/skylumen/Skylumen_starter.jpg share/skylumen/Skylumen_startmini.jpg
  share/applications/$id.desktop share/thumbnailers/skylumen.thumbnailer
  share/icons/hicolor/scalable/apps/$id.svg
  share/metainfo/$id.metainfo.xml
  share/man/man1/Skylumen.1.gz share/man/man1/Skylumen64.1.gz share/man/man1/skylumen-cli.1.gz
  share/doc/skylumen/copyright share/doc/skylumen/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
for f in bin/Skylumen bin/Skylumen64 bin/skylumen-cli; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done
if [ -d "$(dirname "$0")/../../data/help" ]; then
  [ -e "$prefix/share/skylumen/help/index.html" ] || fail "missing share/skylumen/help/index.html"
fi

# Each PNG is as wide and as high as the folder it is in says.
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -e "$png" ] || continue
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")
  [ "$got" = "${size}x${size}" ] || fail "$png is $got"
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -q '^MimeType=image/jpeg;image/png;image/gif;image/bmp;image/tiff;image/webp;image/heic;image/heif;image/avif;$' \
  "$prefix/share/applications/$id.desktop" || fail "the desktop entry does not offer the image types"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate: $(appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml")"
for page in Skylumen Skylumen64 skylumen-cli; do
  file=$prefix/share/man/man1/$page.1.gz
  warnings=$(cd "$prefix/share/man" && LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  text=$(cd "$prefix/share/man" && LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null)
  grep -q '^NAME' <<<"$text" || fail "man -l $page renders no NAME section"
done

# The installed tool finds nothing missing and reads the installed starter.
"$prefix/bin/skylumen-cli" info "$prefix/share/skylumen/Skylumen_starter.jpg" 2>&1 | grep -q '^projection: Sphere' ||
  fail "skylumen-cli info on the installed starter"
# Every library the installed programs need is found.
for f in bin/Skylumen bin/Skylumen64 bin/skylumen-cli; do
  missing=$(ldd "$prefix/$f" | grep 'not found')
  [ -z "$missing" ] || fail "$f: $missing"
done
# The installed launcher starts the viewer beside it, from another folder,
# with its arguments; a stand-in takes the viewer's place so no window opens.
viewer=$prefix/bin/Skylumen64
mv "$viewer" "$viewer.real"
printf '#!/bin/sh\nprintf "%%s|" "$@" >"$(dirname "$0")/started.part" && mv "$(dirname "$0")/started.part" "$(dirname "$0")/started"\n' >"$viewer"
chmod 755 "$viewer"
out=$(cd / && "$prefix/bin/Skylumen" "my pano.jpg" -diag)
[ $? -eq 0 ] || fail "the installed launcher: $out"
for _ in $(seq 100); do [ -e "$prefix/bin/started" ] && break; sleep 0.1; done
[ "$(cat "$prefix/bin/started" 2>/dev/null)" = "my pano.jpg|-diag|" ] ||
  fail "the installed launcher did not start $viewer with its arguments: $out"
rm -f "$prefix/bin/started"
mv "$viewer.real" "$viewer"

if [ "$failures" -ne 0 ]; then
  echo "check-install: $failures failures"
  exit 1
fi
echo "check-install: the installed tree in $prefix is complete and valid"
