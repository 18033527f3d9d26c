# Cross build for 64-bit ARM (Debian arm64, a Raspberry Pi on a 64-bit system) with Debian's
# cross compiler and the multiarch GoogleTest (libgtest-dev:arm64):
#   cmake -S . -B build/cross-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake
# The built programs and tests run under qemu-aarch64, which finds the arm64 libraries where
# multiarch installs them (libc6:arm64, libstdc++6:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
set(STATION_DEB_ARCH arm64)
