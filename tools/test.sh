#!/usr/bin/env bash
# Installs the build dependencies, configures, builds and runs the whole test
# suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

"$root/tools/install-deps.sh"

source "$root/tools/build-common.sh"
build_and_test "$root/build/release"

