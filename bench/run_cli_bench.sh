#!/usr/bin/env bash
# Whole-process cost of the kestrelvine command on the benchmark streams: for each
# stream, decode path and piece size, the CPU time (user + sys) of
#   kestrelvine decode --raw -q --chunk BYTES [--engine | --native-depth] -o /dev/null FILE
# as the median of several runs pinned to one core, its spread (max - min over the
# median), the seconds of audio per CPU second, and the peak memory (max RSS) of one
# more run. One untimed run first checks the output's MD5 against the manifest
# (s16_md5, or native_md5 for --native-depth); a mismatch fails the script.
#
# Several builds (--build given more than once) are measured side by side: their runs
# alternate within each row, so that the slow drifts of a shared machine touch them
# alike, and each line after the first build's also says how its median compares
# with the first build's ("x first"): the figure for a change against the code before it.
#
# Usage: bench/run_cli_bench.sh [options]
#   --build DIR    a build whose bin/kestrelvine is measured (default: build); repeatable
#   --bench DIR    the benchmark streams (default: $KV_BENCH, else ../shared/bench)
#   --runs N       timed runs per row and build (default: 7)
#   --cpu N|none   the core to pin to (default: 14, or the last core of a smaller machine)
#   --chunk LIST   comma-separated piece sizes (default: 65536; e.g. 65536,1000,100
#                  for the check of cost growing faster than the stream)
#   --paths LIST   comma-separated among transform, engine, native (default: all three)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
builds=()
bench=${KV_BENCH:-$root/../shared/bench}
runs=7
cpu=$(($(nproc --all) > 15 ? 14 : $(nproc --all) - 1))
chunks=65536
paths=transform,engine,native

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --build) builds+=("$2"); shift 2 ;;
    --bench) bench=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --chunk) chunks=$2; shift 2 ;;
    --paths) paths=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ ${#builds[@]} -gt 0 ] || builds=("$root/build")

# /usr/bin/time gives the peak memory; the CPU times come from bash's own `time`, to
# the millisecond.
. "$root/scripts/debian_packages.sh"
kv_install_missing --no-recommends "${KV_BENCH_PACKAGES[@]}"

for build in "${builds[@]}"; do
  if [ ! -x "$build/bin/kestrelvine" ]; then
    echo "no $build/bin/kestrelvine: build it first (cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build)" >&2
    exit 2
  fi
done
if [ ! -f "$bench/MANIFEST.tsv" ]; then
  echo "no benchmark streams at $bench (set KV_BENCH or --bench); nothing measured" >&2
  exit 0
fi
pin=()
[ "$cpu" = none ] || pin=(taskset -c "$cpu")

# The manifest's rows as "path rate total_samples native_md5 s16_md5", its columns found
# by their names.
manifest_rows() {
  awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) column[$i] = i; next }
    { print $column["path"], $column["sample_rate"], $column["total_samples"],
            $column["native_md5"], $column["s16_md5"] }' "$bench/MANIFEST.tsv"
}

# The options of a decode path.
path_options() {
  case $1 in
    transform) ;;
    engine) echo --engine ;;
    native) echo --native-depth ;;
    *) echo "unknown path: $1" >&2; exit 2 ;;
  esac
}

# cpu_seconds COMMAND...: the user + sys seconds of one run.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S' times
  times=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  awk '{ printf "%.3f\n", $1 + $2 }' <<<"$times"
}

# summarize NAME PATH CHUNK BUILD AUDIO_SECONDS RSS_KIB VERDICT FIRST_MEDIAN < times: one
# line of the table; prints the median last, on a line of its own, for the caller.
summarize() {
  sort -n | awk -v name="$1" -v path="$2" -v chunk="$3" -v build="$4" -v audio="$5" -v rss="$6" \
    -v verdict="$7" -v first="$8" '
    { t[NR] = $1 }
    END {
      median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      spread = median > 0 ? (t[NR] - t[1]) / median * 100 : 0
      realtime = median > 0 ? sprintf("%.0f", audio / median) : "-"
      against = first > 0 ? sprintf("%.3f", median / first) : "-"
      printf "%-20s %-9s %8d %5s %8.3f %8.3f %8.3f %7.1f%% %10s %6.1f MiB %5s %7s\n", name, path, chunk,
             build, median, t[1], t[NR], spread, realtime, rss / 1024, verdict, against
      printf "%.6f\n", median
    }'
}

printf 'pinned to core %s, %s timed runs per row and build; load average %s\n' "$cpu" "$runs" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
for b in "${!builds[@]}"; do printf 'build %d: %s\n' $((b + 1)) "${builds[$b]}"; done
printf '%-20s %-9s %8s %5s %8s %8s %8s %8s %10s %10s %5s %7s\n' stream path chunk build "cpu s" min max \
  spread "x realtime" "max RSS" md5 "x first"
failed=0
while read -r file rate samples native_md5 s16_md5; do
  input=$bench/$file
  name=$(basename "$file" .flac)
  audio_seconds=$(awk -v n="$samples" -v r="$rate" 'BEGIN { printf "%.6f", n / r }')
  for path in ${paths//,/ }; do
    read -r -a options <<<"$(path_options "$path")"
    expected=$s16_md5
    [ "$path" = native ] && expected=$native_md5
    for chunk in ${chunks//,/ }; do
      verdicts=() rss=() times=()
      for b in "${!builds[@]}"; do
        command=("${builds[$b]}/bin/kestrelvine" decode --raw -q --chunk "$chunk" "${options[@]}")
        md5=$("${command[@]}" -o - "$input" | md5sum | cut -d' ' -f1)
        verdicts[b]=ok
        if [ "$md5" != "$expected" ]; then verdicts[b]=WRONG; failed=1; fi
        rss[b]=$(/usr/bin/time -f %M "${pin[@]}" "${command[@]}" -o /dev/null "$input" 2>&1 >/dev/null | tail -1)
      done
      for ((i = 0; i < runs; i++)); do
        for b in "${!builds[@]}"; do
          command=("${builds[$b]}/bin/kestrelvine" decode --raw -q --chunk "$chunk" "${options[@]}")
          times[b]+="$(cpu_seconds "${pin[@]}" "${command[@]}" -o /dev/null "$input") "
        done
      done
      first=0
      for b in "${!builds[@]}"; do
        against=$first
        [ "${#builds[@]}" -gt 1 ] || against=0
        summary=$(tr ' ' '\n' <<<"${times[b]}" | sed '/^$/d' |
          summarize "$name" "$path" "$chunk" $((b + 1)) "$audio_seconds" "${rss[b]}" "${verdicts[b]}" "$against")
        head -1 <<<"$summary"
        [ "$b" -gt 0 ] || first=$(tail -1 <<<"$summary")
      done
    done
  done
done < <(manifest_rows)
exit $failed
