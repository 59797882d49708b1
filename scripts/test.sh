#!/usr/bin/env bash
# Sets up and builds (see setup.sh), then runs the whole test suite.
#
#   scripts/test.sh                # Release build
#   scripts/test.sh --sanitize     # AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = "--sanitize" ]; then
    export LITHRA_BUILD_DIR="$root/build-asan" LITHRA_SANITIZE=ON
fi
build_dir="${LITHRA_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
ctest --test-dir "$build_dir" --output-on-failure --parallel 2 --timeout 1200
