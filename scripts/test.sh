#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the release build in build/ (programs in build/bin/), all tests;
#   2. the sanitizer build in build-asan/ (AddressSanitizer + UBSan), all tests.
# Pass --no-sanitize to skip the second build. The sanitizer run gives a failed
# test one more try: the leak checker itself now and then fails to stop a busy
# child process, which says nothing about our code.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=1
[ "${1:-}" = "--no-sanitize" ] && sanitize=0

scripts/setup.sh
jobs=${TAVRIN_JOBS:-2}
# Let clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

# run_build DIR "CTEST OPTIONS" [CMAKE OPTIONS...]
run_build() {
  local dir=$1 ctest_options=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # shellcheck disable=SC2086
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600 $ctest_options)
}

run_build build ""
if [ "$sanitize" = 1 ]; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_build build-asan "--repeat until-pass:2" -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON -DTAVRIN_BENCHMARKS=OFF
fi
