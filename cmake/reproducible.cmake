# Same commit, same bytes: no path of the clone in any object (the source
# and build trees are named relative to themselves), and no link time in a
# Windows program's header.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()
