# korva_library(<name> SOURCES ... DEPENDS ...)
# One static library per subsystem folder; the folder itself is the include root (src/).
function(korva_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# korva_test_suite(<folder> DEPENDS ... [EMULATOR <wrapper>])
# One test executable per subsystem folder, every test case its own CTest test (so each
# runs in a fresh process with its own temporary home), labelled with the folder name.
# EMULATOR names a program that every run (discovery included) goes through, such as one that
# provides a private D-Bus session.
function(korva_test_suite folder)
  cmake_parse_arguments(ARG "" "EMULATOR" "DEPENDS;SOURCES" ${ARGN})
  string(REPLACE "/" "_" flat "${folder}")
  set(target korva_tests_${flat})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE korva_test_main ${ARG_DEPENDS})
  if(ARG_EMULATOR)
    # Read by gtest_discover_tests when it is called, so it must be set first.
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${ARG_EMULATOR})
  endif()
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${folder} TIMEOUT ${KORVA_TEST_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
