# Builds for one of the architectures of cmake/architectures, named by
# QUILL_RIG_ARCH (a cache variable, or the environment's as the presets pass
# it), with Debian's compiler for it. Another machine's programs run under
# qemu-user: the tests, test discovery at build time and the end-to-end tests
# start them through the emulator, so no binfmt registration is needed, and
# the dynamically linked test programs find their C and C++ libraries in the
# cross compiler's tree. The build machine's own architecture is a native
# build by its GNU-named compiler.
if(NOT QUILL_RIG_ARCH AND DEFINED ENV{QUILL_RIG_ARCH})
  set(QUILL_RIG_ARCH "$ENV{QUILL_RIG_ARCH}")
endif()
set(QUILL_RIG_ARCH "${QUILL_RIG_ARCH}" CACHE STRING "Debian architecture to build for")
# try_compile's projects load this file again and need the name too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILL_RIG_ARCH)

include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
quill_rig_architecture("${QUILL_RIG_ARCH}" QUILL_RIG_TRIPLE qemu)
if(NOT QUILL_RIG_TRIPLE)
  list(JOIN QUILL_RIG_ARCHITECTURES ", " names)
  message(FATAL_ERROR "QUILL_RIG_ARCH is '${QUILL_RIG_ARCH}': set it to one of ${names}")
endif()

set(CMAKE_C_COMPILER ${QUILL_RIG_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUILL_RIG_TRIPLE}-g++)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE build_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT QUILL_RIG_ARCH STREQUAL build_arch)
  set(CMAKE_SYSTEM_NAME Linux)
  string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${QUILL_RIG_TRIPLE})
  find_program(QUILL_RIG_QEMU NAMES ${qemu} REQUIRED)
  # The emulated loader reads the build machine's /etc/ld.so.cache, whose
  # 32-bit entries (amd64's /lib32) would be taken for i386's: a C library
  # beside a loader of another build, under which a forked child hangs. The
  # search path puts the cross tree's libraries first.
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILL_RIG_QEMU};-L;/usr/${QUILL_RIG_TRIPLE};-E;LD_LIBRARY_PATH=/usr/${QUILL_RIG_TRIPLE}/lib")
endif()
# The emulator's command line, its words split by spaces (empty for a native
# build), for the scripts that run this build's programs, packaged ones too.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator_line)
file(WRITE "${CMAKE_BINARY_DIR}/emulator" "${emulator_line}\n")
