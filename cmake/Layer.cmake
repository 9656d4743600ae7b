# One static library per layer from the sources its folder's CMakeLists.txt lists.
function(zr58_add_layer name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  add_library(zr58_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zr58_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zr58_${name} PUBLIC ${ARG_LIBS})
endfunction()
