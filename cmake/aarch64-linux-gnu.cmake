# Cross build for Linux on ARM64 (aarch64) with Debian's cross toolchain
# (g++-aarch64-linux-gnu) and the arm64 multiarch packages of the libraries
# (libabsl-dev:arm64, libgtest-dev:arm64, ...). Binaries run under qemu-user
# through CMAKE_CROSSCOMPILING_EMULATOR; the multiarch packages put the arm64
# loader and runtime where an arm64 program looks for them, so qemu needs no
# separate root.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VANTRO_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VANTRO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VANTRO_CROSS_TRIPLE}-g++)
# Libraries and their CMake packages come from /usr/lib/aarch64-linux-gnu;
# header-only packages (CLI11, nlohmann-json) from the shared /usr/include
# and /usr/share/cmake.
set(CMAKE_LIBRARY_ARCHITECTURE ${VANTRO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${VANTRO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_NM ${VANTRO_CROSS_TRIPLE}-nm CACHE FILEPATH "")

find_program(VANTRO_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(VANTRO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTRO_QEMU_AARCH64})
endif()
