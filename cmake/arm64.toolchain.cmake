# 64-bit ARM Linux (a Raspberry Pi 3 or later on a 64-bit system).
set(HOURPLOT_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HOURPLOT_DEB_ARCHITECTURE arm64)
set(HOURPLOT_QEMU qemu-aarch64-static)
set(HOURPLOT_CROSS_32BIT OFF)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
