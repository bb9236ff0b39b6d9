#!/usr/bin/env bash
# Runs every benchmark on databases of 25,000 to 400,000 balance sheets and
# prints one table: operation, size, time (the median of the rounds),
# what it is set against, the ratio, the peak memory, and whether the row
# keeps its bound ("ratio<=0.5" at every size, "ms<=500@200000" at that size
# alone); then each operation's growth from the smallest size to the
# largest.
#
#   scripts/bench.sh [-o FILE] [--sizes "25000 50000 ..."] [--rounds N] [--build DIR]
#
# -o also writes the table (Markdown) to FILE. The benchmarks run headless;
# each makes its database in a fresh folder under the private temporary
# folder and removes it at the end. Other work on the machine slows them:
# the load average is printed before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
sizes="25000 50000 100000 200000 400000"
rounds=5
out=""
while [ $# -gt 0 ]; do
    case "$1" in
    -o) out="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "usage: $0 [-o FILE] [--sizes \"N ...\"] [--rounds R] [--build DIR]" >&2; exit 2 ;;
    esac
done

benches="bench_tree bench_analysis bench_datapanel bench_database"
# shellcheck disable=SC2086
cmake --build "$build" --target $benches >&2

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for size in $sizes; do
    for bench in $benches; do
        echo "$bench, $size balance sheets..." >&2
        QT_QPA_PLATFORM=offscreen "$build/bin/$bench" --sheets "$size" --rounds "$rounds" \
            2>/dev/null | grep '^ROW' >>"$rows"
    done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

report() {
    local cpu
    cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
    echo "Run $(date -u '+%Y-%m-%d %H:%M UTC') on ${cpu:-an unknown CPU} ($(nproc) CPUs);"
    echo "load average ${load_before} before, ${load_after} after; median of ${rounds} rounds."
    echo
    echo "| operation | balance sheets | time (ms) | set against | its time (ms) | ratio | peak memory (MB) | bound | kept |"
    echo "|---|---:|---:|---|---:|---:|---:|---|---|"
    awk -F'\t' '
    function keeps(bound, size, ms, ratio, peak,    n, i, parts, rule, at, kind, limit, ok, checked) {
        if (bound == "") return ""
        ok = 1
        checked = 0
        n = split(bound, parts, ",")
        for (i = 1; i <= n; ++i) {
            rule = parts[i]
            if (index(rule, "@") > 0) {
                at = substr(rule, index(rule, "@") + 1) + 0
                rule = substr(rule, 1, index(rule, "@") - 1)
                if (at != size) continue
            }
            if (match(rule, /<=|</) == 0) continue
            kind = substr(rule, 1, RSTART - 1)
            limit = substr(rule, RSTART + RLENGTH) + 0
            checked = 1
            if (kind == "ratio" && ratio > limit) ok = 0
            if (kind == "ms" && ms > limit) ok = 0
            if (kind == "peak" && peak >= limit) ok = 0
        }
        if (!checked) return "-"
        return ok ? "yes" : "NO"
    }
    {
        printf "| %s | %d | %.1f | %s | %.1f | %.2f | %.1f | %s | %s |\n", $2, $3, $4, $5, $6, $7, $8, \
            $9, keeps($9, $3, $4, $7, $8)
    }' "$rows"
    echo
    echo "Growth of each operation's time from the smallest database to the largest (linear"
    echo "growth follows the number of balance sheets):"
    echo
    echo "| operation | balance sheets | time grows | from 200,000 to 400,000 |"
    echo "|---|---|---:|---:|"
    awk -F'\t' '
    {
        if (!($2 in first)) { first[$2] = $3; firstMs[$2] = $4; order[++n] = $2 }
        last[$2] = $3; lastMs[$2] = $4
        if ($3 == 200000) at200[$2] = $4
        if ($3 == 400000) at400[$2] = $4
    }
    END {
        for (i = 1; i <= n; ++i) {
            op = order[i]
            doubling = (op in at200 && op in at400 && at200[op] > 0) ? sprintf("x%.2f", at400[op] / at200[op]) : "-"
            growth = firstMs[op] > 0 ? sprintf("x%.1f", lastMs[op] / firstMs[op]) : "-"
            printf "| %s | %d to %d (x%.0f) | %s | %s |\n", op, first[op], last[op], last[op] / first[op], \
                growth, doubling
        }
    }' "$rows"
}

page() {
    cat <<'END'
# Benchmarks

The latest output of `scripts/bench.sh` (see the README). Each benchmark
makes a yearly database of firms with 40 balance sheets each, shows the main
window on an offscreen screen and runs the command as a user does (menu
action or button, then what it leaves to the event loop: layouts and
repaints), in at least five rounds that alternate with the baseline, after
one warm-up round. The time is the median of the rounds.

What each row is set against:

- *bare tab1 scan + same items*: SQLite, opened with the program's flags,
  reads every column of every row of tab1, and the program's own kind of
  tree item (root, firms, balance sheets, with their pictures) goes into a
  plain tree widget, replacing the ones made before.
- *Open database + tree*: the program's own open, for the commands that only
  switch the tick boxes (bound: half of it).
- *bare tab2 scan*: SQLite reads every column of every row of tab2 (bound
  for an analysis: 1.5 times it at 200,000 balance sheets).
- *bare tab1 + tab2 scans*, *bare tab2 scan + bare tree*: the least a save,
  and a save or delete that rebuilds the tree, have to read and make (bound:
  0.5 s at 200,000 balance sheets).

Peak memory is the process's largest resident set after the command's
warm-up run (for an analysis: with the analysis window open), before any
baseline ran. "kept" tells whether the row keeps its bound at that size.

END
    report
}

if [ -n "$out" ]; then
    page >"$out"
    cat "$out"
else
    report
fi
