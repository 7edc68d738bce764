# Shared build settings for Quillfen's own targets.

# Strict warnings for our code (never for third-party headers, which come in as system includes).
function(quillfen_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough
    # GCC 12 reports impossible overlaps inside std::string at -O2 and above.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  if(QUILLFEN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A library made of every source file below DIR (recursively), excluding the Views/ subfolder,
# which becomes a target of its own where a feature has views.
function(quillfen_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER found EXCLUDE REGEX "/Views/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# One test executable per source folder of tests: every *.cpp in DIR (not recursive), linked with
# the given libraries and GoogleTest's main; each test case becomes its own CTest entry.
function(quillfen_add_test_suite name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  quillfen_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILLFEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILLFEN_BINARY_DIR="${PROJECT_BINARY_DIR}"
    QUILLFEN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")
  set(env "QT_QPA_PLATFORM=offscreen" ${ARG_ENVIRONMENT})
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
