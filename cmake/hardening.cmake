# The hardening a Debian build gets from dpkg-buildflags, for the installed
# programs and the code they are built from. Linking hourplot_hardening is
# all a target needs.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

add_library(hourplot_hardening INTERFACE)
# The Windows programs are built by MinGW, whose stack protector and
# fortified calls need a libssp the .exe would have to carry; this is the
# Linux build's hardening.
if(WIN32)
  return()
endif()
# Consumers become position independent: -fPIE (-fPIC for a library) when
# compiling, -pie when linking an executable.
set_target_properties(hourplot_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
target_compile_options(hourplot_hardening INTERFACE
    -fstack-protector-strong
    # Fortified calls need the optimiser; without it glibc warns and does
    # nothing. -U first, so a compiler that defines its own level does not
    # warn about a redefinition.
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
target_link_options(hourplot_hardening INTERFACE LINKER:-z,relro,-z,now)
