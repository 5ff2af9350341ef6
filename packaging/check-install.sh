#!/bin/sh
# check-install.sh BUILD_DIR: installs the build into a temporary staging
# directory as a package would (prefix /usr), validates the desktop entry and
# the AppStream data, renders the manual page, and runs the installed program:
# its version, a demonstration database and `merrowind run --help`, all without
# a display.
set -eu
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$stage/install.log" 2>&1 ||
  { cat "$stage/install.log" >&2; fail "cmake --install failed"; }
root=$stage/usr
for f in bin/merrowind share/applications/org.merrowind.Merrowind.desktop \
         share/metainfo/org.merrowind.Merrowind.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.merrowind.Merrowind.svg \
         share/icons/hicolor/48x48/apps/org.merrowind.Merrowind.png share/man/man1/merrowind.1 \
         share/merrowind/Merrowind.hlp share/merrowind/templates/ExportList.xls \
         share/doc/merrowind/examples/merrowind-import.service share/doc/merrowind/examples/merrowind-import.timer; do
  [ -f "$root/$f" ] || fail "the installation lacks $f"
done

desktop-file-validate "$root/share/applications/org.merrowind.Merrowind.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net --pedantic "$root/share/metainfo/org.merrowind.Merrowind.metainfo.xml" >"$stage/as.log" 2>&1 ||
  { cat "$stage/as.log" >&2; fail "the AppStream data is not valid"; }

# The manual page renders without a warning and names every command the program has.
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$root/share/man/man1/merrowind.1" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "the manual page does not render cleanly: $warnings"
page=$(LC_ALL=C groff -man -Tascii -P-c -P-b -P-u "$root/share/man/man1/merrowind.1" 2>/dev/null)
commands=$(QT_QPA_PLATFORM=offscreen "$root/bin/merrowind" run --help |
  sed -n '/^Commands:/,$p' | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
[ -n "$commands" ] || fail "no commands in merrowind run --help"
for c in $commands; do
  printf '%s\n' "$page" | grep -q -- "$c" || fail "the manual page does not name the command $c"
done

version=$("$root/bin/merrowind" --version)
expected="Merrowind $(sed -n 's/^project(Merrowind VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")"
[ "$version" = "$expected" ] || fail "the installed program says \"$version\", not \"$expected\""

# Without a display: a demonstration database, then a command's help.
env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/merrowind" --create-database "$stage/demo" --demo >"$stage/demo.log" 2>&1 ||
  { cat "$stage/demo.log" >&2; fail "the installed program made no demonstration database"; }
[ -f "$stage/demo/merrowind.db" ] || fail "no merrowind.db in the demonstration directory"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/merrowind" run --help >/dev/null || fail "merrowind run --help failed"
echo "check-install: the installation is complete and valid ($version)"
