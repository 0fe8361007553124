#!/usr/bin/env bash
# Sets up, builds (debug, warnings as errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG="${LANG:-C.UTF-8}"
export QT_QPA_PLATFORM=offscreen

bash scripts/setup.sh

# The include rules between the layers, before anything is built.
/usr/bin/python3 scripts/check_layers.py

# The code as .clang-format writes it (clang-format -i FILE puts a file right).
git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
    'packaging/*.cpp' | xargs clang-format --dry-run --Werror

# A short bounded fuzz run of the evaluator and the reference substitution first, so
# that the test summary stays the last thing printed.
bash scripts/fuzz.sh "${ZELVAN_FUZZ_SECONDS:-20}"

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > /dev/null
cmake --build build-test --parallel

# clang-tidy's bugprone checks over the core (.clang-tidy lists the few turned off, and
# why); a finding fails the run.
git ls-files 'src/core/*.cpp' | xargs -P "$(nproc)" -n 4 clang-tidy -p build-test --quiet 2>&1 \
    | { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' || true; }
cd build-test
# Every test under the locale the scripts use and under the one the users have: the
# Ukrainian locale reads and writes "," for the C library's decimal point.
for locale in uk_UA.UTF-8 C.UTF-8; do
    echo "== ctest under $locale"
    LANG=$locale LC_ALL=$locale ctest --output-on-failure --parallel "$(nproc)"
done
