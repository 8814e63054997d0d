#!/usr/bin/env bash
# Builds the Debian package of Verimetra: both programs (Release, with Debian's
# hardening flags), their manual pages made by help2man from their own --help and
# --version, the desktop entry, the icons, the AppStream metainfo and the copyright
# file, packed by CPack into verimetra_<version>_<arch>.deb in the build folder.
# Installs what it needs when missing (with apt-get; through sudo when not root).
#   tools/make-package.sh [build-dir]        (default: build-package in the work tree)
# Then: sudo apt install ./build-package/verimetra_*.deb
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-package}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

# dpkg-dev: dpkg-buildflags, and dpkg-shlibdeps, which finds the packages of the
# libraries the programs link; file: how CPack tells the binaries to strip and to
# give to dpkg-shlibdeps; help2man: the manual pages. bootstrap.sh installs the
# rest (compiler, CMake, Qt) below.
needed=(help2man dpkg-dev file)
"$here/tools/install-packages.sh" "${needed[@]}"

# Debian's hardening flags (stack protector, fortified functions, full RELRO, bind
# now), without the debugging information (the binaries are stripped anyway) and
# without -O2 (the Release build's -O3 stays).
flags() {
  DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP="-g -O2" \
    dpkg-buildflags --get "$1"
}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

start=$SECONDS
# The two programs and their manual pages; no tests.
"$here/tools/bootstrap.sh" "$build" -DBUILD_TESTING=OFF -DVERIMETRA_MANPAGES=ON \
  -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" \
  "-DCMAKE_CXX_FLAGS=$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)"
built=$SECONDS

rm -f "$build"/verimetra_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/verimetra_*.deb)
echo "make-package: build $((built - start)) s, package $((SECONDS - built)) s: $deb"
