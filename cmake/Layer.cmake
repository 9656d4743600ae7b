# One static library per layer; its sources are every file in the layer's folder.
function(zr58_add_layer name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT sources MATCHES "\\.cpp")
    add_library(zr58_${name} INTERFACE)  # a layer without code yet
    target_include_directories(zr58_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(zr58_${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(zr58_${name} STATIC ${sources})
  target_include_directories(zr58_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zr58_${name} PUBLIC ${ARG_LIBS})
endfunction()
