#!/usr/bin/env bash
# The package check of continuous integration: builds the Debian package with
# tools/make-package.sh, then checks it:
#  - its name and control fields (version from CMakeLists.txt, dependencies found
#    by dpkg-shlibdeps, the Qt plugins);
#  - its files, exactly: both programs, the desktop entry, the icons, the manual
#    pages, the metainfo, the copyright file and the changelog, nothing else;
#  - the programs as packed: verimetra-batch --version and verimetra --help, with
#    no display; the manual pages read by man(1) without a warning;
#  - lintian (fails on an error; warnings and notes are shown), appstreamcli
#    validate-tree (without the network: the screenshots' addresses are not
#    fetched) and desktop-file-validate;
#  - that apt could install it here (a simulation: nothing is installed).
# Installs lintian, appstream, desktop-file-utils and man-db when missing.
#   tools/ci-package.sh [build-dir]        (default: build-package in the work tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-package}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

start=$SECONDS
"$here/tools/make-package.sh" "$build"
built=$SECONDS

needed=(lintian appstream desktop-file-utils man-db)
"$here/tools/install-packages.sh" "${needed[@]}"

failures=0
fail() {
  echo "ci-package: FAIL: $*" >&2
  failures=$((failures + 1))
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/verimetra_${version}_${arch}.deb"
[ -n "$version" ] && [ -f "$deb" ] || { echo "ci-package: no $deb" >&2; exit 1; }

echo "== $deb"
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = verimetra ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is \"$(field Architecture)\""
depends=$(field Depends)
# The names alone, one a line: "libc6 (>= 2.34), libgcc-s1" gives libc6 and libgcc-s1.
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for d in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-image-formats-plugins qt6-qpa-plugins; do
  grep -qxF -- "$d" <<<"$names" || fail "Depends lacks $d: $depends"
done

echo "== contents"
dpkg-deb --contents "$deb"
expected="./usr/bin/verimetra
./usr/bin/verimetra-batch
./usr/share/applications/org.verimetra.Verimetra.desktop
./usr/share/doc/verimetra/changelog.gz
./usr/share/doc/verimetra/copyright
./usr/share/icons/hicolor/48x48/apps/verimetra.png
./usr/share/icons/hicolor/scalable/apps/verimetra.svg
./usr/share/man/man1/verimetra-batch.1.gz
./usr/share/man/man1/verimetra.1.gz
./usr/share/metainfo/org.verimetra.Verimetra.metainfo.xml"
# Every entry that is not a folder, with its type and mode.
listing=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | LC_ALL=C sort -k2)
files=$(awk '{print $2}' <<<"$listing")
expected=$(LC_ALL=C sort <<<"$expected")
if [ "$files" != "$expected" ]; then
  fail "the files are not those expected:"
  diff <(echo "$expected") <(echo "$files") >&2 || true
fi
while read -r mode path; do
  case "$path" in
    ./usr/bin/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "$mode" = "$want" ] || fail "$path is $mode, not $want"
done <<<"$listing"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"

echo "== the programs as packed"
# No display of any kind: both answer before any window would be made.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${nodisplay[@]}" "$tree/usr/bin/verimetra-batch" --version) || fail "verimetra-batch --version failed"
echo "$out"
[ "$out" = "verimetra-batch (Verimetra) $version" ] || fail "verimetra-batch --version says \"$out\""
out=$("${nodisplay[@]}" "$tree/usr/bin/verimetra" --version) || fail "verimetra --version failed"
echo "$out"
[ "$out" = "Verimetra $version" ] || fail "verimetra --version says \"$out\""
out=$("${nodisplay[@]}" "$tree/usr/bin/verimetra" --help) || fail "verimetra --help failed"
grep -q "^Usage: verimetra" <<<"$out" || fail "verimetra --help says \"$out\""
file "$tree/usr/bin/verimetra" "$tree/usr/bin/verimetra-batch"
for b in verimetra verimetra-batch; do
  file -b "$tree/usr/bin/$b" | grep -q ", stripped" || fail "$b is not stripped"
done

echo "== manual pages"
for page in verimetra verimetra-batch; do
  gz="$tree/usr/share/man/man1/$page.1.gz"
  [ -f "$gz" ] || continue
  src=$(zcat "$gz")
  roff=${page//-/\\-} # verimetra\-batch
  th=$(grep '^\.TH ' <<<"$src")
  [[ "$th" == ".TH ${roff^^} \"1\" "*" \"Verimetra $version\" "* ]] || fail "$page.1: $th"
  name=$(sed -n '/^\.SH NAME/{n;p;}' <<<"$src")
  [[ "$name" == "$roff \\- "* ]] || fail "$page.1 names \"$name\""
  grep -q '^\.SH "EXIT STATUS"' <<<"$src" || fail "$page.1 has no EXIT STATUS"
  grep -q '^\.SH EXAMPLES' <<<"$src" || fail "$page.1 has no EXAMPLES"
  # What --help lists is in the page: every long option.
  for option in $("$tree/usr/bin/$page" --help | grep -Eo -- '--[a-z-]+' | sort -u); do
    grep -qF -- "${option//-/\\-}" <<<"$src" || fail "$page.1 lacks $option"
  done
  # man(1) formats it without a warning from groff.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l -Tutf8 "$gz" 2>/dev/null | col -b | sed -n '1,/^DESCRIPTION/p'
done

echo "== desktop entry"
desktop-file-validate "$tree/usr/share/applications/org.verimetra.Verimetra.desktop" ||
  fail "desktop-file-validate"

echo "== AppStream metainfo"
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli validate-tree"
metainfo="$tree/usr/share/metainfo/org.verimetra.Verimetra.metainfo.xml"
grep -q "<release version=\"$version\" date=\"" "$metainfo" ||
  fail "the metainfo has no <release> of version $version (packaging/*.metainfo.xml.in)"

echo "== lintian"
# --fail-on error: warnings are shown, and fail nothing.
lintian --display-level '>=pedantic' --fail-on error "$deb" || fail "lintian reports errors"

echo "== apt install (simulated)"
if [ "$(id -u)" -eq 0 ]; then
  apt-get install --simulate --no-install-recommends "$deb" >/dev/null || fail "apt could not install it"
else
  echo "(not root: skipped)"
fi

echo "ci-package: build $((built - start)) s, checks $((SECONDS - built)) s, $failures failures"
[ "$failures" -eq 0 ]
