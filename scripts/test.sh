#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test suite:
#   layers       every #include against the layer table of docs/architecture.md
#   release      the native build (unit, round-trip, CLI, transform, activation tests) with the
#                most capable kernel set of this CPU, then the engine and transform tests
#                once more with the scalar set (KV_KERNEL_SET=scalar)
#   sanitize     the same suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   thread       the concurrency tests (ctest label "concurrency") under ThreadSanitizer
#   fuzz         each libFuzzer target briefly from its seed corpus (ctest label "fuzz")
#   win32 win64  the mingw-w64 cross builds of the DLL and the CLI, tested under Wine
# Usage: scripts/test.sh [stage ...]   (default: all stages, in that order)
# Under CI=true a stage that cannot run (no Wine, no test bench) fails instead of skipping.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(layers release sanitize thread fuzz win32 win64)
ci=${CI:-false}

log() { printf '\n=== %s\n' "$*"; }

# --- dependencies -----------------------------------------------------------------
. "$root/scripts/debian_packages.sh"
packages=("${KV_BUILD_PACKAGES[@]}" "${KV_CHECK_PACKAGES[@]}")
for s in "${stages[@]}"; do case $s in win32|win64) packages+=("${KV_WINDOWS_PACKAGES[@]}") ;; esac; done
# Wine's own dependencies come as recommended companions.
kv_install_missing "${packages[@]}"

if [ ! -f "$root/../shared/testbench/MANIFEST.tsv" ] && [ -z "${KV_TESTBENCH:-}" ]; then
  if [ "$ci" = true ]; then echo "test bench missing beside the repository" >&2; exit 1; fi
  echo "note: test bench missing; the tests that read it will skip" >&2
fi

# Targets to build in a stage: all of them unless KV_TARGETS names some.
configure_and_test() {  # dir, ctest args..., -- cmake args...
  local dir=$1; shift
  local ctest_args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do ctest_args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  if [ -n "${KV_TARGETS:-}" ]; then
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$jobs" --target $KV_TARGETS
  else
    cmake --build "$dir" -j "$jobs"
  fi
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 900 "${ctest_args[@]}")
}

for stage in "${stages[@]}"; do
  case $stage in
    layers)
      log "include check"
      python3 "$root/scripts/check_includes.py"
      ;;
    release)
      log "release build"
      configure_and_test build -- -DCMAKE_BUILD_TYPE=Release
      log "engine and transform tests with the scalar kernel set"
      (cd build && KV_KERNEL_SET=scalar ctest --output-on-failure -j "$jobs" --timeout 900 -L kernels)
      ;;
    sanitize)
      log "ASan + UBSan build"
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        configure_and_test build-asan -- -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKV_SANITIZE=address,undefined -DKV_BUILD_BENCH=OFF
      ;;
    thread)
      log "ThreadSanitizer build (concurrency tests)"
      # Only the executables that hold concurrency tests.
      TSAN_OPTIONS=halt_on_error=1 KV_TARGETS="platform_tests module_concurrency_tests source_tests kestrelvine_component" \
        configure_and_test build-tsan -L concurrency --no-tests=ignore -- \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=thread -DKV_BUILD_BENCH=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
      ;;
    fuzz)
      log "fuzz targets (brief runs)"
      KV_TARGETS="fuzz_engine fuzz_transform fuzz_container fuzz_source" configure_and_test build-fuzz -L fuzz --no-tests=ignore -- -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKV_FUZZ=ON -DKV_SANITIZE=address,undefined -DKV_BUILD_BENCH=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
      ;;
    win32|win64)
      arch=i686; [ "$stage" = win64 ] && arch=x86_64
      if ! command -v ${arch}-w64-mingw32-g++ >/dev/null || ! command -v wine >/dev/null; then
        if [ "$ci" = true ]; then echo "mingw-w64 or Wine missing" >&2; exit 1; fi
        echo "skipping $stage: mingw-w64 or Wine missing"; continue
      fi
      log "Windows $arch build under Wine"
      configure_and_test build-$stage -- -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-${arch}.cmake"
      ;;
    *) echo "unknown stage: $stage" >&2; exit 2 ;;
  esac
done
log "all stages passed: ${stages[*]}"
