# Cross build for 64-bit ARM Linux (Debian: g++-aarch64-linux-gnu), linked
# statically so that the programs run on any aarch64 Linux, and here under
# qemu-aarch64 without a target system's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers come from the cross toolchain's own tree; programs
# run at build time (CMake, CTest) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Static archives only. OpenMP's runtime is named by the compiler's own
# path, which FindOpenMP would take as the shared one.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgomp.a OUTPUT_VARIABLE vantrel_gomp
  OUTPUT_STRIP_TRAILING_WHITESPACE)
set(OpenMP_gomp_LIBRARY ${vantrel_gomp} CACHE FILEPATH "The static OpenMP runtime")
# Test programs and CTest run the target's programs through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
