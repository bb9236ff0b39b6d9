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
# -o also writes the table (Markdown) to FILE. The build folder (build by
# default) is configured when it is not yet, and the benchmarks and the
# program are built in it, so a fresh clone needs nothing else but what
# scripts/deps.sh installs. The benchmarks run headless; each makes its
# database in a fresh folder under the private temporary folder and removes
# it at the end. Other work on the machine slows them: the load average is
# printed before and after.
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

# Per size; bench_startup does not depend on the database and runs once.
benches="bench_tree bench_analysis bench_datapanel bench_transfer bench_database"
once="bench_startup"
if [ ! -f "$build/CMakeCache.txt" ]; then
    generator=()
    if command -v ninja >/dev/null; then generator=(-G Ninja); fi
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >&2
fi
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$type" in
Release | RelWithDebInfo) ;;
*) echo "warning: $build is a ${type:-default} build; the figures are those of an optimised one" >&2 ;;
esac
# The program brings the files it reads beside itself (pictures, guide).
# shellcheck disable=SC2086
cmake --build "$build" --target valdrix $benches $once >&2

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for bench in $once; do
    echo "$bench..." >&2
    QT_QPA_PLATFORM=offscreen "$build/bin/$bench" --rounds "$rounds" 2>/dev/null | grep '^ROW' >>"$rows"
done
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
    # Times under 10 ms keep two decimals; a row set against nothing, or of
    # no size, or of no memory of its own, shows "-" there.
    function ms(t) { return t < 10 ? sprintf("%.2f", t) : sprintf("%.1f", t) }
    {
        against = ($5 != "-")
        size = ($3 > 0) ? $3 : "-"
        base = against ? ms($6) : "-"
        ratio = against ? sprintf("%.2f", $7) : "-"
        peak = ($8 > 0) ? sprintf("%.1f", $8) : "-"
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $2, size, ms($4), $5, base, ratio, \
            peak, $9, keeps($9, $3, $4, $7, $8)
    }' "$rows"
    echo
    echo "Growth of each operation's time from the smallest database to the largest (linear"
    echo "growth follows the number of balance sheets):"
    echo
    echo "| operation | balance sheets | time grows | from 200,000 to 400,000 |"
    echo "|---|---|---:|---:|"
    awk -F'\t' '
    $3 > 0 {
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

Each baseline does the same work as the command, bare: straight through the
SQLite C API on a handle opened as the program opens its files (same flags,
busy wait and hardening), each value read into a QString as the program
takes it, the same columns and rows, the same writes and the same commit.
What each row is set against:

- *bare tab1 scan + same items*: every column of every row of tab1 read, and
  the program's own kind of tree item (root, firms, balance sheets, with
  their pictures) put into a plain tree widget, replacing the ones made
  before.
- *Open database + tree*: the program's own open, for the commands that only
  switch the tick boxes (bound: half of it).
- *bare firm's names of tab2 and tab1*: what the information panel counts
  when the root is clicked.
- *bare same reads + fixed set-up*: an analysis reads the two key columns of
  every row of tab2 (the period only for the firms of the selection), then
  the matching rows whole; to that comes the analysis window's fixed set-up,
  which has a row of its own ("Analyse" on a database of one firm). Bound:
  1.5 times it at 200,000 balance sheets.
- *bare same reads, writes, commit* (+ *bare tree* for the commands that
  rebuild the tree): a save or delete on a copy of the database as it was
  when the round began: the firm's names of tab1 (and the slots of the
  firm's rows), the key columns of tab2 up to the row concerned, the same
  rows written or deleted, one commit; then the tree items from a whole scan
  of tab1. Bound: 0.5 s at 200,000 balance sheets.
- *bare INSERT ... SELECT copy*: both tables made as the program makes them
  and filled from the attached source by one INSERT ... SELECT, in one
  transaction: the least a copy of the rows does. Bound for export, import
  and compaction: 0.3 s at 200,000 balance sheets.
- *bare Qt program: one window shown*: a process started until one empty
  window is shown, against the program started until its splash is shown
  and the main window loaded behind it (the splash's own three seconds not
  counted). It does not depend on the database: no size.
- One tick, and the report window, are set against nothing; a tick's bound
  is 5 ms at every size: it costs what the ticks are, not what the tree is.

Peak memory is the process's largest resident set after the command's
warm-up run (for an analysis: with the analysis window open), before any
baseline ran ("-" where the work runs in another process or the figure
would be another row's). "kept" tells whether the row keeps its bound at
that size.

END
    report
}

if [ -n "$out" ]; then
    page >"$out"
    cat "$out"
else
    report
fi
