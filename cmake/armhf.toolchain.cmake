# 32-bit ARM Linux with hardware floating point (ARMv7: a Raspberry Pi 2 or later on a 32-bit system).
set(HOURPLOT_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(HOURPLOT_DEB_ARCHITECTURE armhf)
set(HOURPLOT_QEMU qemu-arm-static)
set(HOURPLOT_CROSS_32BIT ON)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
