#!/usr/bin/env bash
# The 32-bit DLL against the 64-bit one under Wine, on the benchmark streams: rounds of
# windows_transform_bench.exe (the DLL's IMFTransform, 64 KiB input samples) and of
# windows_engine_bench.exe (the engine of the same build alone, one kernel set), the
# i686 and x86_64 programs alternating within each round so that the slow drifts of a
# shared machine touch both alike. For each bench and stream it prints the median over
# the rounds of each build's "x realtime" (itself the median of its passes), their
# lowest and highest, and x64 / i686 as the ratio of the two medians and as the median
# of the per-round ratios.
#
# Usage: bench/run_wine_bench.sh [options]
#   --win32 DIR    the i686 build directory (default: build-win32)
#   --win64 DIR    the x86_64 build directory (default: build-win64)
#   --bench DIR    the benchmark streams (default: $KV_BENCH, else ../shared/bench)
#   --rounds N     rounds (default: 15)
#   --passes N     timed passes per program run (default: 7)
#   --set NAME     the engine bench's kernel set (default: avx2; e.g. sse41, sse2, scalar)
#   --only KIND    transform or engine (default: both)
#   --cpu N|none   the core to pin to (default: 12, or the last core of a smaller machine)
# Each build directory needs the Wine prefix its ctest run made (DIR/wineprefix).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
win32=$root/build-win32
win64=$root/build-win64
bench=${KV_BENCH:-$root/../shared/bench}
rounds=15
passes=7
set=avx2
kinds="transform engine"
cpu=$(($(nproc --all) > 13 ? 12 : $(nproc --all) - 1))

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --win32) win32=$2; shift 2 ;;
    --win64) win64=$2; shift 2 ;;
    --bench) bench=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --passes) passes=$2; shift 2 ;;
    --set) set=$2; shift 2 ;;
    --only) kinds=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    *) usage ;;
  esac
done

for dir in "$win32" "$win64"; do
  for program in windows_transform_bench.exe windows_engine_bench.exe kestrelvine.dll; do
    if [ ! -f "$dir/bin/$program" ]; then
      echo "no $dir/bin/$program: build the Windows targets first (README)" >&2
      exit 2
    fi
  done
  if [ ! -d "$dir/wineprefix" ]; then
    echo "no Wine prefix in $dir: run ctest there once first" >&2
    exit 2
  fi
done
if [ ! -f "$bench/MANIFEST.tsv" ]; then
  echo "no benchmark streams at $bench (set KV_BENCH or --bench); nothing measured" >&2
  exit 0
fi
bench=$(cd "$bench" && pwd)
pin=()
[ "$cpu" = none ] || pin=(taskset -c "$cpu")

# One run of a bench program of a build: "stream x_realtime" lines.
run_bench() {  # kind, build directory
  local dir kind=$1
  dir=$(cd "$2" && pwd)
  local -a command
  case $kind in
    transform) command=("$dir/bin/windows_transform_bench.exe" "Z:$dir/bin/kestrelvine.dll" "Z:$bench" "$passes") ;;
    engine) command=("$dir/bin/windows_engine_bench.exe" "Z:$bench" "$passes" "$set") ;;
    *) echo "unknown bench: $kind" >&2; exit 2 ;;
  esac
  WINEPREFIX=$dir/wineprefix WINEDEBUG=-all "${pin[@]}" wine "${command[@]}" |
    awk -v kind="$kind" 'NR > 1 { print $1, (kind == "engine" ? $3 : $2) }'
}

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for round in $(seq 1 "$rounds"); do
  for kind in $kinds; do
    # The order within a round alternates too.
    order=(i686 x64)
    [ $((round % 2)) = 0 ] && order=(x64 i686)
    for arch in "${order[@]}"; do
      dir=$win32
      [ "$arch" = x64 ] && dir=$win64
      run_bench "$kind" "$dir" | sed "s/^/$kind $arch $round /" >>"$results"
    done
  done
  echo "round $round of $rounds done" >&2
done

python3 - "$results" <<'EOF'
import statistics
import sys

values = {}
for line in open(sys.argv[1]):
    kind, arch, round_, stream, speed = line.split()
    values.setdefault((kind, stream), {}).setdefault(arch, {})[int(round_)] = float(speed)

print(f"{'bench':10} {'stream':24} {'i686':>8} {'(low-high)':>15} {'x64':>8} {'(low-high)':>15} "
      f"{'x64/i686':>9} {'per round':>10} rounds")
for (kind, stream), archs in values.items():
    i686, x64 = archs.get("i686", {}), archs.get("x64", {})
    both = sorted(set(i686) & set(x64))
    if not both:
        continue
    a, b = [i686[r] for r in both], [x64[r] for r in both]
    ma, mb = statistics.median(a), statistics.median(b)
    per_round = statistics.median(x64[r] / i686[r] for r in both)
    print(f"{kind:10} {stream:24} {ma:8.1f} ({min(a):6.1f}-{max(a):6.1f}) {mb:8.1f} "
          f"({min(b):6.1f}-{max(b):6.1f}) {mb / ma:9.3f} {per_round:10.3f} {len(both)}")
EOF
