#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a while.
#   tools/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMURKVANE_BUILD_TESTS=OFF -DMURKVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_secret128 fuzz_decrypt fuzz_language fuzz_backup
mkdir -p build-fuzz/corpus/secret128 build-fuzz/corpus/decrypt build-fuzz/corpus/language build-fuzz/corpus/backup
for target in secret128 decrypt language backup; do
    echo "fuzzing $target for ${seconds}s"
    build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
        build-fuzz/corpus/$target 2>&1 | tail -n 3
done
