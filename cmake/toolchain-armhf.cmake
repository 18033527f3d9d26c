# Cross build for 32-bit ARM with hardware floating point (Debian armhf, Raspberry Pi OS 32-bit)
# with Debian's cross compiler and the multiarch GoogleTest (libgtest-dev:armhf):
#   cmake -S . -B build/cross-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
# The built programs and tests run under qemu-arm, which finds the armhf libraries where
# multiarch installs them (libc6:armhf, libstdc++6:armhf).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
set(STATION_DEB_ARCH armhf)
