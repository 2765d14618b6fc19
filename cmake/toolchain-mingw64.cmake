# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model: std::thread and std::mutex).
# VELMORA_WINDOWS_DEPS names the folder scripts/windows-deps.sh filled with the third-party libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORA_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VELMORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW})
if(DEFINED ENV{VELMORA_WINDOWS_DEPS})
  set(VELMORA_WINDOWS_DEPS "$ENV{VELMORA_WINDOWS_DEPS}" CACHE PATH "Third-party libraries built for Windows")
endif()
if(VELMORA_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VELMORA_WINDOWS_DEPS})
  # pkg-config looks only at the Windows libraries' own files, never at the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} "${VELMORA_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One program that runs without the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
