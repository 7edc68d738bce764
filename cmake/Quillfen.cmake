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
    # At -O3 GCC 12 also reports impossible sizes and bounds inside inlined std::string operations
    # ("literal" + string), and values held in std::optional across a coroutine's frame as maybe
    # uninitialised; they stay warnings there rather than stopping the optimised builds.
    set(optimised_gcc "$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>")
    target_compile_options(${target} PRIVATE
      "$<${optimised_gcc}:-Wno-error=stringop-overflow>" "$<${optimised_gcc}:-Wno-error=array-bounds>"
      "$<${optimised_gcc}:-Wno-error=maybe-uninitialized>")
  endif()
endfunction()

# A backend module NAME (a shared object the platform layer opens on first use) made of the sources in
# DIR, written to lib/quillfen of the build tree and installed to lib/quillfen beside the program's bin/.
# Its symbols stay hidden except those it marks for export. The platform layer's library depends on it,
# so that every program and test that can open it has it built.
# Where the backend modules are built (bin/../lib/quillfen, as installed).
set(QUILLFEN_MODULE_OUTPUT_DIR "${PROJECT_BINARY_DIR}/lib/quillfen")
# OWNER is the library whose users open it (the platform layer unless given): it is built with it.
function(quillfen_backend_module name dir)
  cmake_parse_arguments(ARG "" "OWNER" "" ${ARGN})
  if(NOT ARG_OWNER)
    set(ARG_OWNER quillfen_platform)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  add_library(${name} MODULE ${sources})
  quillfen_warnings(${name})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${QUILLFEN_MODULE_OUTPUT_DIR}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  install(TARGETS ${name} LIBRARY DESTINATION lib/quillfen)
  add_dependencies(${ARG_OWNER} ${name})
endfunction()

# A library made of every source file below DIR (recursively), excluding the Views/ subfolder,
# which becomes a target of its own where a feature has views.
function(quillfen_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER found EXCLUDE REGEX "/Views/")
  quillfen_track_sources("${out}" "${found}")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The sources of a Views/ subfolder, for the feature's second target.
function(quillfen_glob_view_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/Views/*.cpp" "${dir}/Views/*.h")
  quillfen_track_sources("${out}" "${found}")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Qt's automatic moc runs again only when a file it depends on changes, and the list files of the
# folder are among them, but a file that a glob finds anew is not. A list file naming the globbed files
# (rewritten only when they change, and read here so that it counts as one of the folder's list files)
# makes a new header with Q_OBJECT reach moc on the next incremental build.
function(quillfen_track_sources name files)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/quillfen-sources/${name}.cmake")
  string(REPLACE ";" "\n# " content "# ${files}")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}\n")
  include("${list_file}")
endfunction()

# One test executable per source folder of tests: every *.cpp in DIR (not recursive), linked with
# the given libraries and GoogleTest's main. Each test of the whole program's family below, and each that
# needs a process of its own (SEPARATE_TESTS, or a source that starts a private bus), becomes its own
# CTest entry; each other suite of one family one entry that runs it in one process, with the family's
# lock (tests/support/write-test-list.py).
#
# The tests that start a display or the whole program run only a few at once, whatever CTest's job
# count, each taking processors and one lock of its family (the tests of a family take its locks in
# turn); the other tests fill the other jobs:
# - the whole program's (locks whole_program_<n>, one for every four processors this configuration may
#   use, each test taking QUILLFEN_WHOLE_PROGRAM_PROCESSORS, by default two, one below four processors):
#   the tests whose names (Suite.Test) match the regular expression WHOLE_PROGRAM_TESTS, and every test
#   defined in a source that starts a compositing manager (names xcompmgr): those start a sanitized
#   program with its X server, window manager and bus, or measure a whole composed screen;
# - a display's (locks display_<n>, one for every three processors, each test taking
#   QUILLFEN_DISPLAY_PROCESSORS, by default two, one below four processors): every other test defined
#   in a source that names the support library's display (tests/support/VirtualDisplay.h,
#   ScreenshotChild.h, the shell's ProgramTestSupport.h) or Xvfb. Below four processors the display's
#   tests take the whole program's lock, so that one test of the two families runs at a time.
# Which source defines a test is read from the test program itself (tests/support/list-test-sources.py)
# when CTest reads the tests. Under CTest a test outside both families that starts a display, or outside
# the whole program's that starts the program or a compositing manager, stops and says so
# (tests/support/TestSupport.cpp): a new such test cannot run unlocked.
execute_process(COMMAND nproc OUTPUT_VARIABLE quillfen_processors OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT quillfen_processors MATCHES "^[0-9]+$")
  cmake_host_system_information(RESULT quillfen_processors QUERY NUMBER_OF_LOGICAL_CORES)
endif()
# On a machine of fewer than four processors the tests of both families take one processor each and
# share one lock: one of them runs at a time, and the rest of the suite beside it (such a test mostly
# waits on its windows, its X server and its child; holding both processors of two left the other idle
# for half of a two-processor run).
set(QUILLFEN_WHOLE_PROGRAM_PROCESSORS "" CACHE STRING
  "CTest jobs each test that starts the whole program takes (empty: two, one below four processors)")
set(QUILLFEN_DISPLAY_PROCESSORS "" CACHE STRING
  "CTest jobs each test that starts a display takes (empty: two, one below four processors)")
set(quillfen_whole_program_processors "${QUILLFEN_WHOLE_PROGRAM_PROCESSORS}")
set(quillfen_display_processors "${QUILLFEN_DISPLAY_PROCESSORS}")
set(quillfen_display_lock display)
foreach(family whole_program display)
  if(NOT quillfen_${family}_processors)
    set(quillfen_${family}_processors 2)
    if(quillfen_processors LESS 4)
      set(quillfen_${family}_processors 1)
    endif()
  endif()
endforeach()
if(quillfen_processors LESS 4)
  set(quillfen_display_lock whole_program)
endif()
math(EXPR QUILLFEN_WHOLE_PROGRAM_SLOTS "${quillfen_processors} / 4")
if(QUILLFEN_WHOLE_PROGRAM_SLOTS LESS 1)
  set(QUILLFEN_WHOLE_PROGRAM_SLOTS 1)
endif()
math(EXPR QUILLFEN_DISPLAY_SLOTS "${quillfen_processors} / 3")
if(QUILLFEN_DISPLAY_SLOTS LESS 1)
  set(QUILLFEN_DISPLAY_SLOTS 1)
endif()
function(quillfen_add_test_suite name dir)
  cmake_parse_arguments(ARG "" "WHOLE_PROGRAM_TESTS;SEPARATE_TESTS" "LIBS;ENVIRONMENT;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  # The sources whose tests start a compositing manager, and those whose tests may start a display,
  # relative to the source folder as the test program names them.
  set(program_sources "")
  set(display_sources "")
  # The sources whose tests each need a process of their own: a private bus stands in for the session
  # bus, whose connection Qt makes once a process.
  set(separate_sources "")
  foreach(source IN LISTS sources)
    file(READ "${source}" text)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    if(text MATCHES "xcompmgr")
      list(APPEND program_sources "${relative}")
    elseif(text MATCHES "VirtualDisplay|ScreenshotChild|ProgramTestSupport|Xvfb")
      list(APPEND display_sources "${relative}")
    endif()
    if(text MATCHES "PrivateBus|dbus-daemon|startBus|busAddress")
      list(APPEND separate_sources "${relative}")
    endif()
  endforeach()
  # The suite's own headers too, so that moc sees a test double with Q_OBJECT declared in one.
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
  list(APPEND sources ${headers})
  quillfen_track_sources(${name} "${sources}")
  add_executable(${name} ${sources})
  quillfen_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  # The source, build, fixture and peer folders come from the test support library (TestPaths.h).
  target_link_libraries(${name} PRIVATE quillfen_test_support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")
  if(TARGET quillfen_test_run_marks)
    target_link_libraries(${name} PRIVATE quillfen_test_run_marks)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" ${ARG_ENVIRONMENT})
  if(NOT ARG_WHOLE_PROGRAM_TESTS)
    set(ARG_WHOLE_PROGRAM_TESTS "^$")
  endif()
  if(NOT ARG_SEPARATE_TESTS)
    set(ARG_SEPARATE_TESTS "^$")
  endif()
  # The tests are known only when CTest reads them: then the program lists them, and
  # tests/support/write-test-list.py writes their entries (a test of the whole program's family on its
  # own with its lock, each other suite of one family as one entry), again only when the program, the
  # scripts or these settings are newer than the entries.
  # No test reaches the session bus of the machine running it, nor has D-Bus start one for a display (it
  # forks inside the test, which can hang a sanitized process): tests that need a bus start their own.
  set(program "${PROJECT_BINARY_DIR}/tests/${name}")
  set(settings "${CMAKE_CURRENT_BINARY_DIR}/${name}-test-settings.txt")
  set(written "${CMAKE_CURRENT_BINARY_DIR}/${name}-tests.cmake")
  set(writer "${PROJECT_SOURCE_DIR}/tests/support/write-test-list.py")
  set(lister "${PROJECT_SOURCE_DIR}/tests/support/list-test-sources.py")
  set(hook "${CMAKE_CURRENT_BINARY_DIR}/${name}-test-list.cmake")
  # One "<key>\t<value>" a line (a list's items separated by ";").
  set(content "")
  string(APPEND content "prefix\t${name}.\n")
  string(APPEND content "source_dir\t${PROJECT_SOURCE_DIR}\n")
  string(APPEND content "build_dir\t${PROJECT_BINARY_DIR}\n")
  string(APPEND content "working_directory\t${CMAKE_CURRENT_BINARY_DIR}\n")
  string(APPEND content "environment\t${env}\n")
  string(APPEND content "environment_modification\tDBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/quillfen-tests-no-session-bus\n")
  string(APPEND content "timeout\t300\n")
  string(APPEND content "whole_program_tests\t${ARG_WHOLE_PROGRAM_TESTS}\n")
  string(APPEND content "program_sources\t${program_sources}\n")
  string(APPEND content "display_sources\t${display_sources}\n")
  string(APPEND content "separate_tests\t${ARG_SEPARATE_TESTS}\n")
  string(APPEND content "separate_sources\t${separate_sources}\n")
  string(APPEND content "program_processors\t${quillfen_whole_program_processors}\n")
  string(APPEND content "display_processors\t${quillfen_display_processors}\n")
  string(APPEND content "program_slots\t${QUILLFEN_WHOLE_PROGRAM_SLOTS}\n")
  string(APPEND content "display_slots\t${QUILLFEN_DISPLAY_SLOTS}\n")
  string(APPEND content "display_lock\t${quillfen_display_lock}\n")
  file(CONFIGURE OUTPUT "${settings}" CONTENT "${content}" @ONLY)
  file(CONFIGURE OUTPUT "${hook}" @ONLY CONTENT [=[
if(NOT EXISTS "@program@")
  add_test(@name@_NOT_BUILT @name@_NOT_BUILT)
  return()
endif()
if(NOT EXISTS "@written@" OR NOT "@written@" IS_NEWER_THAN "@program@"
    OR NOT "@written@" IS_NEWER_THAN "@writer@" OR NOT "@written@" IS_NEWER_THAN "@lister@"
    OR NOT "@written@" IS_NEWER_THAN "@settings@")
  execute_process(COMMAND python3 "@writer@" "@program@" "@written@" "@settings@" RESULT_VARIABLE listing)
  if(NOT listing EQUAL 0)
    message(WARNING "Could not list the tests of @program@.")
    add_test(@name@_COULD_NOT_BE_LISTED "@CMAKE_COMMAND@" -E false)
    return()
  endif()
endif()
include("@written@")
]=])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")
endfunction()

# Build speed: precompiled headers for the heavy, stable headers each family of targets uses, and unity
# builds for the test suites. Both are applied once the whole project has been read
# (quillfen_apply_build_speedups at the end of the top-level CMakeLists.txt), from what each target
# links, so that folders need not repeat them.
option(QUILLFEN_PRECOMPILED_HEADERS "Precompile the heavy third-party headers per target" ON)
option(QUILLFEN_UNITY_BUILD "Compile the test suites as unity builds" OFF)
set(QUILLFEN_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources per unity translation unit")

set(QUILLFEN_PCH_STD <algorithm> <array> <chrono> <cstdint> <functional> <map> <memory> <optional>
  <string> <string_view> <utility> <variant> <vector>)
set(QUILLFEN_PCH_JSON <nlohmann/json.hpp>)
set(QUILLFEN_PCH_QT <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QList> <QtCore/QObject>
  <QtCore/QPointer> <QtCore/QString> <QtCore/QTimer> <QtCore/QVariant>)
set(QUILLFEN_PCH_QCORO <QCoroTask>)
set(QUILLFEN_PCH_WIDGETS <QtGui/QColor> <QtGui/QFont> <QtGui/QPainter> <QtWidgets/QBoxLayout>
  <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QWidget>)
set(QUILLFEN_PCH_TEST <gmock/gmock.h> <gtest/gtest.h>)

# Every target a target links, directly or through others.
function(quillfen_link_closure target out)
  set(seen "")
  set(queue "${target}")
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    # Names are kept even where the target is not visible here (imported targets found in a
    # subfolder, such as GoogleTest's), so that the families can still be told apart.
    list(APPEND seen "${current}")
    if(NOT TARGET "${current}")
      continue()
    endif()
    get_target_property(type "${current}" TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct "${current}" LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface "${current}" INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(TARGET "${link}")
        get_target_property(aliased "${link}" ALIASED_TARGET)
        if(aliased)
          set(link "${aliased}")
        endif()
      endif()
      if(NOT link MATCHES "^\\$<")
        list(APPEND queue "${link}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(quillfen_speed_up_target target)
  get_target_property(type "${target}" TYPE)
  get_target_property(imported "${target}" IMPORTED)
  if(type STREQUAL "SHARED_LIBRARY" AND NOT imported)
    # Nothing of ours marks its exports: without the target's own definition a shared library's files
    # compile exactly as a static one's, so they share the compiler cache and the precompiled headers.
    set_target_properties("${target}" PROPERTIES DEFINE_SYMBOL "")
  endif()
  if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|SHARED_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(sources "${target}" SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    return()
  endif()
  quillfen_link_closure("${target}" closure)
  if(QUILLFEN_SHARED_LIBRARIES AND type STREQUAL "EXECUTABLE" AND NOT "Qt6::Core" IN_LIST closure)
    # The core's libraries are position independent when shared (Qt makes the rest so): a program
    # without Qt compiles the same way, so that it can use their precompiled header.
    target_compile_options("${target}" PRIVATE -fPIC)
  endif()
  set(is_test OFF)
  if("GTest::gtest" IN_LIST closure OR "GTest::gmock" IN_LIST closure)
    set(is_test ON)
  endif()
  get_target_property(optimised "${target}" QUILLFEN_OPTIMISED_IN_TESTS)
  if(optimised)
    # Sample loops that the tests run over hours of audio: optimised in the test build too (still under
    # the sanitizers), without the shared precompiled header, which is compiled unoptimised.
    target_compile_options("${target}" PRIVATE $<$<CONFIG:Debug>:-O2>)
  elseif(QUILLFEN_PRECOMPILED_HEADERS)
    # The family: which of the heavy headers the target can see. The first target of a family compiles
    # the header; the others reuse it, since every target of ours is compiled with the same options.
    # QtGui adds no header of its own but defines QT_GUI_LIB, which a reused header must match.
    set(families STD)
    foreach(pair IN ITEMS "nlohmann_json::nlohmann_json=JSON" "Qt6::Core=QT" "Qt6::Gui=GUI" "QCoro6::Core=QCORO"
        "Qt6::Widgets=WIDGETS" "GTest::gtest=TEST")
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 link)
      list(GET pair 1 family)
      if(link IN_LIST closure)
        list(APPEND families ${family})
      endif()
    endforeach()
    if(is_test AND NOT "TEST" IN_LIST families)
      list(APPEND families TEST)
    endif()
    list(JOIN families "_" family_name)
    set(keep_host OFF)
    get_property(host GLOBAL PROPERTY QUILLFEN_PCH_HOST_${family_name})
    if(host)
      # A host that links this target cannot lend it its header: the reuse would make a cycle.
      quillfen_link_closure("${host}" host_closure)
      if("${target}" IN_LIST host_closure)
        set(host "")
        set(keep_host ON)
      endif()
    endif()
    if(host)
      target_precompile_headers("${target}" REUSE_FROM "${host}")
    else()
      set(headers "")
      foreach(family IN LISTS families)
        list(APPEND headers ${QUILLFEN_PCH_${family}})
      endforeach()
      target_precompile_headers("${target}" PRIVATE ${headers})
      if(NOT keep_host)
        set_property(GLOBAL PROPERTY QUILLFEN_PCH_HOST_${family_name} "${target}")
      endif()
    endif()
  endif()
  if(QUILLFEN_UNITY_BUILD AND is_test)
    set_target_properties("${target}" PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUILLFEN_UNITY_BATCH_SIZE})
    # Inside a unity file every test file is an included one, for which GCC reports fixtures in an
    # anonymous namespace as if they were in a header.
    target_compile_options("${target}" PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# Every target the project's folders define, folder by folder in the order they are read.
function(quillfen_project_targets out)
  set(all "")
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

# Applies the two to every target of this project: libraries first, in the order their folders are
# read (the kit before the features), so that a family's header is compiled by a library that the
# others link already and never by a program that links them.
function(quillfen_apply_build_speedups)
  set(libraries "")
  set(programs "")
  quillfen_project_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type "${target}" TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND programs "${target}")
    else()
      list(APPEND libraries "${target}")
    endif()
  endforeach()
  foreach(target IN LISTS libraries programs)
    quillfen_speed_up_target("${target}")
  endforeach()
endfunction()
