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

# The packages the release build needs (the same configuration as scripts/test.sh).
need=()
for p in cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libssl-dev pkg-config; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  log "installing: ${need[*]}"
  if [ "$(id -u)" -ne 0 ]; then echo "missing packages and not root: ${need[*]}" >&2; exit 1; fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

[ -f "$input" ] || { echo "no such FLAC file: $input" >&2; exit 2; }

log "building the release build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(kestrelvine_cli)
# The component library, when this checkout defines it, is what the decode goes through.
if cmake --build "$build" --target help | grep -q '^kestrelvine_component:'; then
  targets+=(kestrelvine_component)
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
cli=$build/bin/kestrelvine

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelvine-demo.XXXXXX")
output=$work/$(basename "${input%.*}").wav

log "the stream: $cli info $input"
"$cli" info "$input"

path=()
if [ ! -f "$build/lib/libkestrelvine.so" ]; then
  echo "(the component library is not part of this checkout yet: decoding with the engine directly)"
  path=(--engine)
fi
log "decoding: $cli decode $input -o $output ${path[*]}"
"$cli" decode "$input" -o "$output" "${path[@]}"

log "verifying: $cli decode --verify $input"
"$cli" decode --verify "$input"

log "done"
echo "input:  $input ($(stat -c %s "$input") bytes)"
echo "output: $output ($(stat -c %s "$output") bytes, 16-bit PCM WAV)"
