# korva_library(<name> SOURCES ... DEPENDS ...)
# One static library per subsystem folder; the folder itself is the include root (src/).
function(korva_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# korva_test_suite(<folder> DEPENDS ...)
# One test executable per subsystem folder, every test case its own CTest test (so each
# runs in a fresh process with its own temporary home), labelled with the folder name.
function(korva_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SOURCES" ${ARGN})
  string(REPLACE "/" "_" flat "${folder}")
  set(target korva_tests_${flat})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE korva_test_main ${ARG_DEPENDS})
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${folder} TIMEOUT 180
    DISCOVERY_TIMEOUT 60)
endfunction()
