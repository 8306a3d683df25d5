#!/usr/bin/env bash
# Builds and runs the whole test suite: a plain build, then the tests
# against a QNN SDK's real libraries (qnn-sdk), then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer (with LeakSanitizer), then
# under ThreadSanitizer, then the ARM64 stage (a cross build with Debian's
# aarch64 toolchain, run under qemu-user, with the real QNN 2.25 aarch64
# libraries), then the Windows stage (a MinGW-w64 cross build run under
# Wine, scripts/windows_stage.sh). Any failure or sanitizer report fails the
# run.
#   scripts/run_tests.sh              all six stages
#   scripts/run_tests.sh --quick      the plain stage only
#   scripts/run_tests.sh STAGE...     the named stages (plain qnn-sdk address thread arm64 windows)
#
# The qnn-sdk stage builds everything against QNN's published headers and
# runs the whole suite there, with the layout comparison of our declarations
# against them: the headers come from VANTRO_QNN_SDK_ROOT/include/QNN when
# that root holds them, else ../shared/qnn-sdk-2.43/include/QNN beside the
# project. It also runs the tests against an SDK's real libraries, from
# VANTRO_QNN_SDK_ROOT/lib/x86_64-linux-clang when that root holds them, else
# ../shared/qnn-sdk/lib/x86_64-linux-clang. Each part says when it is
# skipped and why; without headers the real-library tests build against
# our own declarations.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
stages=(plain qnn-sdk address thread arm64 windows)
if [ "${1:-}" = "--quick" ]; then
  stages=(plain)
elif [ $# -gt 0 ]; then
  stages=("$@")
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Tests that write the plug-in's fixed dump directory run one at a time,
# after the others: in parallel they would empty it under each other.
serial='^(DispatchDumpTest|FaultInjectionSweepTest)\.'

total_start=$SECONDS
for stage in "${stages[@]}"; do
  echo "=== test stage: $stage"
  start=$SECONDS
  case $stage in
    plain|address|thread) ;;
    qnn-sdk)
      # The first of VANTRO_QNN_SDK_ROOT and the root $2 that holds $1, absolute.
      sdk_root_with() {
        local base
        for base in "${VANTRO_QNN_SDK_ROOT:-}" "$2"; do
          if [ -n "$base" ] && [ -e "$base/$1" ]; then (cd "$base" && pwd); return; fi
        done
      }
      header_root=$(sdk_root_with include/QNN/QnnInterface.h "$root/../shared/qnn-sdk-2.43")
      lib_root=$(sdk_root_with lib/x86_64-linux-clang "$root/../shared/qnn-sdk")
      lib_dir=${lib_root:+$lib_root/lib/x86_64-linux-clang}
      [ -n "$header_root" ] ||
        echo "=== test stage qnn-sdk: SDK-header build skipped: no include/QNN/QnnInterface.h" \
             "under VANTRO_QNN_SDK_ROOT or ../shared/qnn-sdk-2.43"
      [ -n "$lib_dir" ] ||
        echo "=== test stage qnn-sdk: real-library tests skipped: no lib/x86_64-linux-clang/" \
             "under VANTRO_QNN_SDK_ROOT or ../shared/qnn-sdk"
      if [ -z "$header_root" ] && [ -z "$lib_dir" ]; then
        echo "=== test stage qnn-sdk: skipped (set VANTRO_QNN_SDK_ROOT to an SDK root)"
        continue
      fi
      dir="$root/build-test-qnn-sdk"
      # Empty on purpose: a tree configured earlier with either goes back to none.
      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRO_QNN_SDK_LIB_DIR="$lib_dir"
            -DVANTRO_QNN_SDK_ROOT="$header_root")
      if [ -n "$header_root" ]; then
        # Everything, benchmarks too, against the published headers: the whole suite.
        scripts/build.sh "$dir" "${args[@]}" -DVANTRO_BUILD_BENCHMARKS=ON
        tests=()
      else
        mkdir -p "$dir"
        cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" -DVANTRO_BUILD_BENCHMARKS=OFF \
          > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
        cmake --build "$dir" -j "$(nproc)" --target vantro_qnn_sdk_tests
        tests=(-L qnn_sdk)
      fi
      built=$SECONDS
      # The real-QNN tests alone share no dump directory: no serial pass for them.
      (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 600 "${tests[@]}" -E "$serial" &&
        if [ ${#tests[@]} -eq 0 ]; then ctest --output-on-failure --timeout 600 -R "$serial"; fi)
      echo "=== test stage qnn-sdk (headers: ${header_root:-ours}; libraries: ${lib_dir:-none}):" \
           "build $((built - start)) s, tests $((SECONDS - built)) s"
      continue ;;
    arm64)
      # The shipping architecture. Lean for CI: -O1 without debug information
      # (half the compile time), no benchmarks. Tests start through qemu-user
      # (the toolchain file's emulator), the programs they start too.
      dir="$root/build-test-arm64"
      sdk_2_25=${VANTRO_QNN_SDK_2_25_ROOT:-$root/../shared/qnn-sdk-2.25}
      [ -d "$sdk_2_25" ] && sdk_2_25=$(cd "$sdk_2_25" && pwd) || sdk_2_25=""
      [ -n "$sdk_2_25" ] || echo "=== test stage arm64: no QNN SDK 2.25 libraries, real-QNN tests not built"
      scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DVANTRO_BUILD_BENCHMARKS=OFF \
        -DVANTRO_QNN_SDK_2_25_ROOT="$sdk_2_25"
      built=$SECONDS
      (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -E "$serial" &&
        ctest --output-on-failure --timeout 600 -R "$serial")
      echo "=== test stage arm64: build $((built - start)) s, tests $((SECONDS - built)) s"
      continue ;;
    windows)
      scripts/windows_stage.sh "$root/build-test-windows"
      echo "=== test stage windows: $((SECONDS - start)) s"
      continue ;;
    *) echo "unknown test stage: $stage (plain, qnn-sdk, address, thread, arm64, windows)" >&2; exit 2 ;;
  esac
  dir="$root/build-test-$stage"
  san=""; [ "$stage" != plain ] && san=$stage
  scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRO_SANITIZE="$san" \
    -DVANTRO_BUILD_BENCHMARKS=$([ "$stage" = plain ] && echo ON || echo OFF)
  built=$SECONDS
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -E "$serial" &&
    ctest --output-on-failure --timeout 600 -R "$serial")
  echo "=== test stage $stage: build $((built - start)) s, tests $((SECONDS - built)) s"
done
echo "=== all test stages (${stages[*]}) passed in $((SECONDS - total_start)) s"
