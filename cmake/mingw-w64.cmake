# Cross build of the Windows (x86-64) programs with MinGW-w64's POSIX-thread
# compilers (Debian: g++-mingw-w64-x86-64-posix), linked statically so that
# vantrel.exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VANTREL_CROSS_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTREL_CROSS_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTREL_CROSS_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTREL_CROSS_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VANTREL_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C and C++ runtimes and the thread library go into the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
