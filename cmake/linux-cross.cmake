# Linux on another processor with Debian's cross compilers (g++-TRIPLE);
# the arch files set HOURPLOT_CROSS_TRIPLE, CMAKE_SYSTEM_PROCESSOR and the
# Debian architecture name first. Programs run under qemu-user with the
# cross libc as its root, for tests and for try_run alike.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${HOURPLOT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${HOURPLOT_CROSS_TRIPLE}-g++)
set(CMAKE_STRIP ${HOURPLOT_CROSS_TRIPLE}-strip CACHE FILEPATH "strip of the target")
set(CMAKE_CROSSCOMPILING_EMULATOR ${HOURPLOT_QEMU} -L /usr/${HOURPLOT_CROSS_TRIPLE})

set(CMAKE_FIND_ROOT_PATH /usr/${HOURPLOT_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A 32-bit program gets 64-bit file offsets, inode numbers and times, or
# stat fails on a large file system and the date ends in 2038.
if(HOURPLOT_CROSS_32BIT)
  set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
  set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
endif()
