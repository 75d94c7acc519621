#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds the release build,
# decodes the bundled sample stream to a WAV file through the component (as a media
# pipeline drives it), verifies the decode losslessly and prints what it did.
# Usage: scripts/demo.sh [FLAC-FILE]   (default: samples/kestrelvine-sample.flac)
# KV_BUILD_DIR chooses the build directory (default: build).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
input=${1:-$root/samples/kestrelvine-sample.flac}
build=${KV_BUILD_DIR:-$root/build}

log() { printf '\n=== %s\n' "$*"; }

# The packages the release build needs.
. "$root/scripts/debian_packages.sh"
kv_install_missing --no-recommends "${KV_BUILD_PACKAGES[@]}"

[ -f "$input" ] || { echo "no such FLAC file: $input" >&2; exit 2; }

log "building the release build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target kestrelvine_cli kestrelvine_component
cli=$build/bin/kestrelvine

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelvine-demo.XXXXXX")
output=$work/$(basename "${input%.*}").wav

log "the stream: $cli info $input"
"$cli" info "$input"

log "decoding through the component: $cli decode $input -o $output"
"$cli" decode "$input" -o "$output"

log "verifying: $cli decode --verify $input"
"$cli" decode --verify "$input"

# A 16-bit stream's WAV data is the very PCM the STREAMINFO MD5 was computed over.
info=$("$cli" info -q "$input")
field() { sed -n "s/^$1: //p" <<<"$info"; }
if [ "$(field 'bits per sample')" = 16 ] && [ "$(field MD5 | wc -c)" -eq 33 ]; then
  header=44; [ "$(field channels)" -gt 2 ] && header=68
  written=$(tail -c +$((header + 1)) "$output" | md5sum | cut -d' ' -f1)
  log "checking the WAV data written: MD5 $written"
  [ "$written" = "$(field MD5)" ] || { echo "the WAV data differs from the STREAMINFO MD5" >&2; exit 1; }
  echo "WAV data MD5 OK"
fi

log "done"
echo "input:  $input ($(stat -c %s "$input") bytes)"
echo "output: $output ($(stat -c %s "$output") bytes, 16-bit PCM WAV)"
