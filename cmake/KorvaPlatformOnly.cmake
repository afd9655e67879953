# The Windows cross build: the platform layer of src/core (korva_core_platform), what of src/app
# needs nothing more, and the tests of both, run under Wine. Included by the top-level
# CMakeLists.txt in place of the rest of the tree, which needs Qt, libcurl, OpenSSL or libzip.
set(KORVA_PLATFORM_ONLY ON)
# Windows 10 is the oldest the launcher supports; the Win32 headers offer its calls from here.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00)

find_package(Threads REQUIRED)

# nlohmann/json is headers only: the Debian package's headers serve any compiler. Only its own
# folder is put on the include path, never the rest of /usr/include.
set(korva_json_include ${CMAKE_BINARY_DIR}/nlohmann-include)
file(MAKE_DIRECTORY ${korva_json_include})
file(CREATE_LINK /usr/include/nlohmann ${korva_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${korva_json_include})

include(cmake/KorvaTargets.cmake)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# Every program a test starts runs under Wine too, in the prefix of the test that started it;
# the runner makes a fresh prefix for every test (scripts/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR}/wine)
# Programs link the C and C++ runtimes in, so Wine needs no MinGW DLLs beside them.
add_link_options(-static)

add_compile_definitions(KORVA_TEST_HOOKS=1)
add_subdirectory(src/core)
add_subdirectory(src/app)

enable_testing()
# GoogleTest from Debian's sources (googletest), built with this compiler; it names its targets
# GTest::gtest and GTest::gmock itself. Its own code is not held to our warning policy.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gmock)
  target_compile_options(${target} PRIVATE -w)
endforeach()
include(GoogleTest)
add_subdirectory(tests/support)
add_subdirectory(tests/core)
add_subdirectory(tests/app)
