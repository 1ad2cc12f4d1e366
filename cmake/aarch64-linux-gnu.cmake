# Cross build for 64-bit ARM on an amd64 Debian machine: Debian's cross
# compiler (g++-aarch64-linux-gnu), the arm64 GoogleTest of the multiarch
# packages (libgtest-dev:arm64), and qemu-user to run what is built.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The tests, test discovery at build time and the end-to-end tests start the
# arm64 programs through the emulator, so no binfmt registration is needed.
# The dynamically linked test programs find their C and C++ libraries in the
# cross compiler's tree.
find_program(QUILL_RIG_QEMU qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILL_RIG_QEMU};-L;/usr/aarch64-linux-gnu")
