# IBM Z Linux: big-endian and 64-bit, the proof that no byte order is assumed.
set(HOURPLOT_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(HOURPLOT_DEB_ARCHITECTURE s390x)
set(HOURPLOT_QEMU qemu-s390x-static)
set(HOURPLOT_CROSS_32BIT OFF)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
