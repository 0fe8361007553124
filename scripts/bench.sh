#!/usr/bin/env bash
# Builds the benchmarks, runs each against its anchor in the same run (repetitions
# interleaved at random, medians), and prints one table of ratios with their goals last;
# the ratios also go to build-bench/ratios.json.
set -euo pipefail
cd "$(dirname "$0")/.."
export LANG="${LANG:-C.UTF-8}"
export QT_QPA_PLATFORM=offscreen
bash scripts/setup.sh
# The anchors' own programs and libraries: muparser, and the sqlite3 program.
for p in libmuparser-dev sqlite3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || {
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$p"
    }
done
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVAN_BUILD_TESTS=OFF -DZELVAN_BUILD_BENCH=ON > /dev/null
cmake --build build-bench --parallel
out=build-bench
repeat=(--benchmark_repetitions="${BENCH_REPETITIONS:-5}" --benchmark_enable_random_interleaving=true
        --benchmark_report_aggregates_only=true --benchmark_out_format=json)

"$out/bench/eval_bench" --benchmark_min_time="${BENCH_MIN_TIME:-0.3}" "${repeat[@]}" --benchmark_out="$out/eval.json" > /dev/null

# Start-up over the demo database.
demo="$out/startup-demo"
rm -rf "$demo"
"$out/zelvan-cli" demo "$demo/db" > /dev/null
printf 'DB_Dir=%s\r\n' "$(realpath "$demo/db")" > "$demo/Local_Zelvan.ini"
"$out/bench/startup_bench" "$out/bench/startup_probe" "$out/bench/bare_window" "$out/bench/startup_same_work" \
    "$demo/Local_Zelvan.ini" \
    --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out_format=json --benchmark_out="$out/startup.json" > /dev/null 2>&1

for b in entry control template exchange ftp report spreadsheet scale; do
    "$out/bench/${b}_bench" "${repeat[@]}" --benchmark_out="$out/$b.json" > /dev/null 2>&1
done

# The shared database: a throwaway PostgreSQL cluster the benchmark starts on 127.0.0.1.
"$out/bench/pg_bench" "${repeat[@]}" --benchmark_out="$out/pg.json" > /dev/null 2>&1

/usr/bin/python3 bench/summary.py "$out"
