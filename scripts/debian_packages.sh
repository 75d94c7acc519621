# The Debian packages the project builds and tests with, and their installer; sourced by
# scripts/test.sh and scripts/demo.sh.

# The native release build (compilers, build tools, test and benchmark libraries).
KV_BUILD_PACKAGES=(python3 cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libssl-dev pkg-config)
# The sanitizer and fuzz builds (clang with its runtimes) and the binary checks.
KV_CHECK_PACKAGES=(clang libclang-rt-14-dev llvm binutils)
# The benchmark script bench/run_cli_bench.sh (/usr/bin/time for peak memory).
KV_BENCH_PACKAGES=(time)
# The Windows cross builds and Wine to test them (wine32 needs the i386 architecture).
KV_WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386)

# kv_install_missing [--no-recommends] PACKAGE...: installs those not yet installed (as root).
kv_install_missing() {
  local apt_options=()
  if [ "${1:-}" = --no-recommends ]; then apt_options+=(--no-install-recommends); shift; fi
  local need=() p
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || need+=("$p"); done
  [ ${#need[@]} -gt 0 ] || return 0
  printf '\n=== installing: %s\n' "${need[*]}"
  if [ "$(id -u)" -ne 0 ]; then echo "missing packages and not root: ${need[*]}" >&2; return 1; fi
  if printf '%s\n' "${need[@]}" | grep -q ':i386' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${apt_options[@]}" "${need[@]}"
}
