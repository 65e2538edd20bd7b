/* glibc names its 32-bit stubs here; a DOS build has no glibc. */
