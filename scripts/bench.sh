#!/usr/bin/env bash
# Runs every benchmark on databases of 25,000 to 400,000 balance sheets and
# prints one table: operation, size, processor time and time on the clock
# (the median and the minimum of the rounds), what it is set against (its
# floor) with the same figures, the ratios of the medians, the peak memory,
# the load average when the row was taken, and whether the row keeps its
# bound ("ratio<=0.5" at every size, "ms<=500@200000" at that size alone);
# then each operation's growth from the smallest size to the largest.
# Beside the times, the rows with a floor get the instructions they ran,
# which do not change from one processor to another nor with the load:
# each benchmark runs once more under callgrind at 200,000 balance sheets
# (or the largest size asked for, when 200,000 is not), one round.
#
#   scripts/bench.sh [-o FILE] [--sizes "25000 50000 ..."] [--rounds N] [--build DIR]
#                    [--no-instructions]
#
# Sizes are whole firms of 40 balance sheets: a multiple of 40, 40 at least.
# -o also writes the table (Markdown) to FILE. The build folder (build by
# default) is configured when it is not yet, and the benchmarks and the
# program are built in it, so a fresh clone needs nothing else but what
# scripts/deps.sh installs. The benchmarks run headless; each makes its
# database in a fresh folder under the private temporary folder and removes
# it at the end. A benchmark that cannot run at a size says why and is
# skipped there; one that fails says why; the rows gathered are kept either
# way, and the status is 1 when one failed. Other work on the machine slows
# them: the load average is printed before and after, and in every row.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
sizes="25000 50000 100000 200000 400000"
rounds=7
out=""
instructions=1
while [ $# -gt 0 ]; do
    case "$1" in
    -o) out="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --no-instructions) instructions=0; shift ;;
    *) echo "usage: $0 [-o FILE] [--sizes \"N ...\"] [--rounds R] [--build DIR] [--no-instructions]" >&2; exit 2 ;;
    esac
done
for size in $sizes; do
    case "$size" in
    *[!0-9]* | "") size_ok=0 ;;
    *) size_ok=$((size >= 40 && size % 40 == 0)) ;;
    esac
    if [ "$size_ok" -ne 1 ]; then
        echo "$0: size $size: balance sheets come in whole firms of 40, so a multiple of 40 (40 at least) is asked for" >&2
        exit 2
    fi
done
count_size=""
if [ "$instructions" -eq 1 ]; then
    if ! command -v valgrind >/dev/null; then
        echo "note: no valgrind (apt-get install valgrind): no instruction counts" >&2
    else
        for size in $sizes; do
            if [ "$size" -eq 200000 ] || [ -z "$count_size" ] || { [ "$count_size" -ne 200000 ] && [ "$size" -gt "$count_size" ]; }; then
                count_size=$size
            fi
        done
    fi
fi
if [ "$rounds" -lt 7 ]; then
    echo "note: $rounds rounds asked for; the benchmarks run 7 at least" >&2
    rounds=7
fi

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
# The program brings the files it reads beside itself (pictures, guide);
# bench_startup's floor is a program of its own.
# shellcheck disable=SC2086
cmake --build "$build" --target valdrix bench_bare_window $benches $once >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows="$work/rows"
counts="$work/counts"
notes="$work/notes"
: >"$rows"
: >"$counts"
: >"$notes"
failed=0

# Runs one benchmark; its rows are kept whatever its end, and a skip or a
# failure is noted with the benchmark's own words.
# With --count, under callgrind, one round, its rows into the counts.
run() {
    local into="$rows" prefix=(env) turns="$rounds"
    if [ "$1" = --count ]; then
        into="$counts"
        turns=1
        prefix=(env "VALDRIX_BENCH_CALLGRIND=$work/callgrind" valgrind --tool=callgrind -q
            --instr-atstart=no "--callgrind-out-file=$work/callgrind" --dump-line=no)
        shift
    fi
    local name="$1" what="$2"
    shift 2
    echo "$name, $what..." >&2
    local status=0
    QT_QPA_PLATFORM=offscreen "${prefix[@]}" "$build/bin/$name" --rounds "$turns" "$@" \
        >"$work/out" 2>"$work/err" || status=$?
    rm -f "$work/callgrind"*
    grep '^ROW' "$work/out" >>"$into" || true
    [ "$status" -eq 0 ] && return 0
    local reason
    reason=$(grep -E '^(skipped|failed): ' "$work/err" | tail -n 1 || true)
    [ -n "$reason" ] || reason="failed: exit status $status: $(tail -n 3 "$work/err" | tr '\n' ' ')"
    if [ "$status" -eq 3 ]; then
        echo "- $name, $what: ${reason#skipped: } (skipped)" >>"$notes"
    else
        echo "- $name, $what: ${reason#failed: } (FAILED)" >>"$notes"
        failed=1
    fi
    tail -n 1 "$notes" >&2
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for bench in $once; do
    run "$bench" "no database"
done
for size in $sizes; do
    for bench in $benches; do
        run "$bench" "$size balance sheets" --sheets "$size"
    done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
if [ -n "$count_size" ]; then
    for bench in $benches; do
        run --count "$bench" "$count_size balance sheets, instructions under callgrind" \
            --sheets "$count_size"
    done
fi

report() {
    local cpu
    cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
    echo "Run $(date -u '+%Y-%m-%d %H:%M UTC') on ${cpu:-an unknown CPU} ($(nproc) CPUs), ${rounds} rounds;"
    echo "load average ${load_before} before, ${load_after} after."
    echo
    echo "| operation | balance sheets | CPU ms: median (min) | wall ms: median (min) | set against | its CPU ms | its wall ms | ratio CPU | ratio wall | instructions (M) | its instructions (M) | ratio instructions | peak memory (MB) | load | bound | kept |"
    echo "|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|"
    # ROW fields: 2 operation, 3 size, 4-7 CPU median, CPU min, wall median,
    # wall min, 8 floor, 9-12 its CPU median, CPU min, wall median, wall
    # min, 13-14 ratios CPU and wall, 15 peak, 16 bound, 17 load, 18 rounds,
    # 19-21 instructions, its instructions, their ratio (from the counts).
    awk -F'\t' -v countsFile="$counts" '
    # The counts under callgrind, by operation and size.
    FILENAME == countsFile { if ($19 > 0) { instr[$2, $3] = $19; itsInstr[$2, $3] = $20; instrRatio[$2, $3] = $21 }; next }
    function keeps(bound, size, ms, cpuRatio, wallRatio, insRatio, peak,    n, i, parts, rule, at, kind, limit, ok, checked) {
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
            if (kind == "ratio" && (cpuRatio > limit || wallRatio > limit || insRatio > limit)) ok = 0
            if (kind == "ms" && ms > limit) ok = 0
            if (kind == "peak" && peak >= limit) ok = 0
        }
        if (!checked) return "-"
        return ok ? "yes" : "NO"
    }
    # Times under 10 ms keep two decimals; a row set against nothing, or of
    # no size, or of no memory of its own, shows "-" there.
    function ms(t) { return (t < 10 && t > -10) ? sprintf("%.2f", t) : sprintf("%.1f", t) }
    function pair(median, min) { return ms(median) " (" ms(min) ")" }
    function millions(n) { return n > 0 ? sprintf("%.1f", n / 1e6) : "-" }
    {
        against = ($8 != "-")
        size = ($3 > 0) ? $3 : "-"
        peak = ($15 > 0) ? sprintf("%.1f", $15) : "-"
        counted = (($2, $3) in instr)
        insRatio = (counted && against) ? instrRatio[$2, $3] : 0
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %.2f | %s | %s |\n", $2, size, \
            pair($4, $5), pair($6, $7), $8, against ? pair($9, $10) : "-", \
            against ? pair($11, $12) : "-", against ? sprintf("%.2f", $13) : "-", \
            against ? sprintf("%.2f", $14) : "-", counted ? millions(instr[$2, $3]) : "-", \
            (counted && against) ? millions(itsInstr[$2, $3]) : "-", \
            (counted && against) ? sprintf("%.2f", insRatio) : "-", peak, $17, $16, \
            keeps($16, $3, $6, $13, $14, insRatio, $15)
    }' "$counts" "$rows"
    if [ -s "$notes" ]; then
        echo
        echo "Not measured:"
        echo
        cat "$notes"
    fi
    echo
    echo "Growth of each operation's time (the medians) from the smallest database to the largest"
    echo "(linear growth follows the number of balance sheets):"
    echo
    echo "| operation | balance sheets | CPU time grows | wall time grows | CPU from 200,000 to 400,000 |"
    echo "|---|---|---:|---:|---:|"
    awk -F'\t' '
    $3 > 0 {
        if (!($2 in first)) { first[$2] = $3; firstCpu[$2] = $4; firstWall[$2] = $6; order[++n] = $2 }
        last[$2] = $3; lastCpu[$2] = $4; lastWall[$2] = $6
        if ($3 == 200000) at200[$2] = $4
        if ($3 == 400000) at400[$2] = $4
    }
    function growth(from, to) { return from > 0 && to > 0 ? sprintf("x%.1f", to / from) : "-" }
    END {
        for (i = 1; i <= n; ++i) {
            op = order[i]
            doubling = (op in at200 && op in at400 && at200[op] > 0) ? sprintf("x%.2f", at400[op] / at200[op]) : "-"
            printf "| %s | %d to %d (x%.0f) | %s | %s | %s |\n", op, first[op], last[op], last[op] / first[op], \
                growth(firstCpu[op], lastCpu[op]), growth(firstWall[op], lastWall[op]), doubling
        }
    }' "$rows"
}

page() {
    cat <<'END'
# Benchmarks

The latest output of `scripts/bench.sh` (see [building.md](building.md)). Each benchmark
makes a yearly database of firms with 40 balance sheets each, shows the main
window on an offscreen screen and runs the command as a user does (menu
action, button or mouse click, then what it leaves to the event loop:
layouts and repaints), after one warm-up round, in at least seven rounds
that alternate with its floor. Every row gives the processor time of the
whole process (every thread) and the time on the clock, each as the median
of the rounds and their minimum in brackets, the same for the floor, the
ratios of the medians, and the load average of the last minute when the
row's rounds ended: a ratio taken on a loaded machine is not one to trust.

The rows with a floor also give the instructions the command and its floor
ran, counted by callgrind in one more run of each benchmark at 200,000
balance sheets (or the largest size asked for), one round after the
warm-up: unlike the times, these do not change from one processor to
another nor with the load, so they are the figures to decide by on a busy
machine.

A floor does the same work as the command the least costly way, in the
same run: straight through the SQLite C API on a handle opened as the
program opens its files (same flags, busy wait and hardening), reading no
more than the work needs. What each row is set against:

- *bare tab1 scan + same items, shown*: every column of every row of tab1
  read into QStrings (the tree shows them), and the program's own kind of
  tree item (root, firms, balance sheets, with their pictures) put into a
  plain tree widget, shown on its own at the size of the program's tree,
  replacing the ones made before, then laid out and painted.
- *Open database + tree*: the program's own open, for the commands that only
  switch the tick boxes (bound: half of it).
- *bare count of the firm's names of tab2 and tab1*: what the information
  panel counts when the root is clicked, the least way: the one column
  of each table read, each name compared where SQLite holds it. Bound: 1.5
  times it at 200,000 balance sheets.
- *bare filtered SELECT*: the least way to get an analysis's rows: one
  `SELECT ... FROM tab2 WHERE "firm's name" IN (...) AND period IN (...)
  ORDER BY rowid`, the selection's names and periods bound, every row it
  gives read whole into QStrings, the last row of a balance sheet replacing
  an earlier one. Set against it is the part of the analysis that grows
  with the data: the analysis less its set-up (the window, its tables and
  graphs), which has rows of its own: the same analysis, in the same
  rounds, on a database that holds the selected firms alone with the same
  balance sheets. That part is the median less the set-up's median, and
  the minimum less its minimum, never below 0 (where nothing grows, the
  scatter of the rounds is no time of the analysis). Bound: 1.5 times the
  floor at 200,000 balance sheets; the whole analysis keeps its peak memory
  under 200 MB there.
- *bare same reads, writes, commit* (+ *bare tree* for the commands that
  rebuild the tree): a save or delete on a copy of the database as it was
  when the round began: the firm's names of tab1 (and the slots of the
  firm's rows), the key columns of tab2 up to the row concerned (each key
  compared where SQLite holds it, as the program's saves compare), the same
  rows written or deleted, one commit; then the tree items from a whole scan
  of tab1, shown as above. Bound: 0.5 s at 200,000 balance sheets.
- *bare copy by the same INSERT ... SELECT \**: the program's own way of
  copying, the least: the source attached for reading only, both tables
  made as the program makes them and filled by one `INSERT INTO ... SELECT
  *` each, in one transaction. Bound for export, import and compaction:
  0.3 s at 200,000 balance sheets. Two reference rows set other copies
  against it: the file copied by `cp` (the processor time is cp's), and
  SQLite's `VACUUM INTO`.
- *bare Qt Widgets program: a window with six menus and a label shown*: a
  program that links Qt Widgets alone, started until a window with a menu
  bar of six menus and a label is shown (fonts, menus and text set up, as
  every program window does), against the
  program started until its splash is shown and the main window loaded
  behind it (the splash's own three seconds not counted); the processor
  time is each child's own. It does not depend on the database: no size.
- *bare tab2 scan, QString per value*: every column of every row of tab2,
  each into a QString, as a recordset gives them.
- One tick, and the report window, are set against nothing; a tick's bound
  is 5 ms at every size: it costs what the ticks are, not what the tree is.

Peak memory is the process's largest resident set after the command's
warm-up run (for an analysis: with the analysis window open), before any
floor ran ("-" where the work runs in another process). "kept" tells
whether the row keeps its bound at that size: a ratio bound holds for both
ratios of the times and for that of the instructions, a time bound for the
median on the clock.

END
    report
}

if [ -n "$out" ]; then
    page >"$out"
    cat "$out"
else
    report
fi
exit "$failed"
