#!/usr/bin/env bash
# The scale table: start-up, opening a form, the controls, a save, export, return and
# update over databases of 100,000, 1,000,000 and 10,000,000 values (or the sizes given),
# each flow as a whole process with its time and peak memory. Makes its own data sets in
# build-bench/scale-table (about 3 GB at 10,000,000 values) and removes none of them.
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG="${LANG:-C.UTF-8}"
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVAN_BUILD_TESTS=OFF -DZELVAN_BUILD_BENCH=ON > /dev/null
cmake --build build-bench --parallel
/usr/bin/python3 bench/scale_table.py build-bench build-bench/scale-table "$@"
