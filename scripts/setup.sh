#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds. Idempotent: a second run with nothing changed only
# checks the packages and lets the build system find nothing to do.
#
#   scripts/setup.sh            # Release build in build/
#   LITHRA_BUILD_DIR=build-asan LITHRA_SANITIZE=ON scripts/setup.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${LITHRA_BUILD_DIR:-$root/build}"
sanitize="${LITHRA_SANITIZE:-OFF}"

packages=(
    build-essential cmake ninja-build ccache pkg-config
    libabsl-dev libeigen3-dev libcgal-dev libgmp-dev libmpfr-dev libboost-dev
    libnanoflann-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
    python3-dev pybind11-dev python3-numpy python3-pytest
    libcairo2-dev fonts-dejavu-core
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLITHRA_SANITIZE="$sanitize"
fi
# Two jobs: CGAL translation units need over a gigabyte of compiler memory each.
cmake --build "$build_dir" --parallel "${LITHRA_JOBS:-2}"
