# The same sources give the same bytes wherever the tree lies and whenever it
# is built. Included right after project() by the top-level project and by
# the payload stand-ins' own project, so the product, the tests and the
# stand-ins' sub-builds all get it.
#  - no build paths: every absolute path under the tree (sources and build
#    folders) is written as "." in debug information, __FILE__ and the
#    compile folder;
#  - no timestamp in the PE header (ld would write the link time; the field
#    stays 0);
#  - archives without owners, modes and times (ar and ranlib "D").
get_filename_component(q760_tree "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${q760_tree}=.>")
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
