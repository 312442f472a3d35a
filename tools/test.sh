#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
cd ..
# A short pass of the fuzzers over the parsers of stored secrets and vault content.
tools/fuzz.sh 15
