#!/usr/bin/env bash
# Sets up and builds (see setup.sh), then runs the demo, which writes its
# pictures and VTK files into out/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${LITHRA_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
mkdir -p "$root/out"
"$build_dir/demo/lithra_demo" "$root/out"
echo "Results written to $root/out"
