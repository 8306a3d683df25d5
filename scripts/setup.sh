#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# tools need, the ARM64 stage's cross toolchain, arm64 libraries and
# qemu-user included. Safe to run again. (The Windows stage installs its
# own packages: scripts/windows_stage.sh.)
set -euo pipefail
packages=(
  cmake ninja-build g++ clang pkg-config
  libabsl-dev libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libtomlplusplus-dev
  libclang-rt-14-dev valgrind binutils
  # QNN's real x86_64 libraries (SDK 2.25) run on LLVM's C++ runtime.
  libc++1-14 libc++abi1-14 libunwind-14
  # The ARM64 stage: cross compiler, the arm64 multiarch libraries (their
  # runtimes are what an arm64 program loads under qemu-user), qemu-user.
  g++-aarch64-linux-gnu qemu-user-static
  libabsl-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libtomlplusplus-dev:arm64
)
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo_cmd dpkg --add-architecture arm64
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
