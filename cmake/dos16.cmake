# Real-mode DOS on a 386 or later, with Debian's own GCC: -m16 makes 32-bit
# code that runs in a 16-bit segment (operand and address prefixes), and
# dos/dos16/com.ld lays it out as a .COM program.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# Nothing links without the start-up code and the linker script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No floating point and no vector unit: a 386 need not have an FPU. No
# unwind tables: nothing throws.
set(HOURPLOT_DOS16_FLAGS
    "-m16 -march=i386 -ffreestanding -fno-pie -fno-pic -fno-stack-protector -fcf-protection=none \
-mno-mmx -mno-sse -mno-80387 -mpreferred-stack-boundary=2 -fno-asynchronous-unwind-tables -fno-unwind-tables")
set(CMAKE_C_FLAGS_INIT "${HOURPLOT_DOS16_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${HOURPLOT_DOS16_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie")
