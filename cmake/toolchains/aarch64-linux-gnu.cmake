# Cross-compiling for 64-bit ARM Linux with Debian's GNU cross compilers
# (packages g++-aarch64-linux-gnu and libc6-dev-arm64-cross). Libraries and
# headers come from the target's folder only; programs from the build
# machine. When qemu-aarch64 is installed, CTest and the test discovery run
# the target's programs under it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TAVO_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TAVO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TAVO_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TAVO_QEMU_AARCH64 qemu-aarch64)
if(TAVO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVO_QEMU_AARCH64} -L ${CMAKE_FIND_ROOT_PATH})
endif()
