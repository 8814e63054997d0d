#!/usr/bin/env bash
# Installs the Debian packages Verimetra needs (only those missing), then
# configures and builds it in the given build folder.
#   tools/bootstrap.sh <build-dir> [extra cmake options...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: bootstrap.sh <build-dir> [cmake options]}"
shift

packages=(cmake g++ make pkgconf qt6-base-dev qt6-image-formats-plugins libturbojpeg0-dev libjpeg-dev
          libfiu-dev
          fonts-liberation fonts-liberation2 fonts-comic-neue ${VERIMETRA_EXTRA_PACKAGES:-})
"$here/tools/install-packages.sh" "${packages[@]}"

jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build" -j "$jobs"
