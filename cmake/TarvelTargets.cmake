# Precompiled headers: the standard and Qt headers most files include, parsed once per layer instead of
# once per file (the larger part of compiling a file here). Outside headers only: the project's own
# headers change often and are read by the layer check from each file's own includes. A layer takes the
# set of the widest Qt module it uses, itself or through the layers it links. Off unless asked for
# (./scripts/test asks under CI): a change of flags misses the compiler cache once for every file. The test
# programs take none: CI compiles each as a unity build of one or two files, for which making the header
# costs more than it saves.
option(TARVEL_PRECOMPILED_HEADERS "Precompile the standard and Qt headers of each layer" OFF)
set(tarvel_pch_core
  <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer> <QSet> <QString>
  <QStringList> <QUrl> <QVariant> <QCoro/QCoroTask>)
set(tarvel_pch_gui ${tarvel_pch_core} <QColor> <QImage> <QPainter> <QPainterPath>)
set(tarvel_pch_widgets ${tarvel_pch_gui} <QKeyEvent> <QLineEdit> <QMouseEvent> <QVBoxLayout> <QVariantAnimation>
  <QWidget>)

# The test programs' own files (large test bodies, few loops) take far longer to optimise than they gain
# from it; the code they test is optimised in its layers either way. CI turns this off.
option(TARVEL_OPTIMISE_TESTS "Optimise the test programs' own files" ON)

# Link options for the binaries we ship (the program and its media module), which every launch loads.
# Relative relocations packed as DT_RELR (glibc 2.36, binutils 2.38) are a bitmap the loader walks instead
# of a table of 24-byte entries, so there are fewer pages to read at load; only where the linker takes it.
# Libraries named but never used are not recorded as needed, so the loader does not map them.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TARVEL_LINKER_PACKS_RELATIVE_RELOCS)
function(tarvel_shipped_binary target)
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  if(TARVEL_LINKER_PACKS_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()

# Gives `target` the precompiled headers of `set` (core, gui or widgets) when they are asked for.
function(tarvel_precompile target set)
  if(TARVEL_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${tarvel_pch_${set}})
  endif()
endfunction()

# Each layer is one static library whose sources are the files of its folder, so a new file
# joins its layer without touching the build. A layer links only the layers below it.
# EXCLUDE takes regular expressions of sources that belong to another target (the app's main).
function(tarvel_layer name dir)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  # The precompiled header set: the widest Qt module among the links and the sets of the linked layers.
  set(pch core)
  foreach(link ${ARG_LINKS})
    set(link_pch "")
    if(TARGET ${link})
      get_target_property(link_pch ${link} TARVEL_PCH)
    endif()
    if(link STREQUAL "Qt6::Widgets" OR link_pch STREQUAL "widgets")
      set(pch widgets)
    elseif((link STREQUAL "Qt6::Gui" OR link_pch STREQUAL "gui") AND NOT pch STREQUAL "widgets")
      set(pch gui)
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    # A layer whose first file is not written yet still links, so the tree keeps building.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    set_target_properties(${name} PROPERTIES TARVEL_PCH ${pch})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES TARVEL_PCH ${pch})
  tarvel_precompile(${name} ${pch})
endfunction()

# One GoogleTest executable per area: every .cpp in tests/<area> (an area may be a nested
# folder such as browser/grid; its target is then tarvel_browser_grid_tests).
function(tarvel_test_area area)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" area_name ${area})
  set(target tarvel_${area_name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE tarvel_test_support ${ARG_LINKS})
  if(NOT TARVEL_OPTIMISE_TESTS)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  tarvel_add_test_suites(${target} ${area_name})
endfunction()

# The code a test program ends with when its tests passed with some skipped, once the environment names it
# in TARVEL_TEST_SKIPPED_EXIT_CODE (tests/support/testmain.cpp); a test registered with it as its
# SKIP_RETURN_CODE is then counted as skipped rather than passed. The code, not the output, carries it:
# CTest takes a match of SKIP_REGULAR_EXPRESSION for a skip even when the process failed, so a program
# with one skipped test and one failing test would read as skipped.
set(TARVEL_TEST_SKIPPED_EXIT_CODE 77)

# Registers one CTest test per test suite of `target`, named "<area>.<suite>", found by listing its tests
# after each build (see TarvelTestSuites.cmake).
function(tarvel_add_test_suites target area)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "CTEST_FILE=${ctest_file}"
      -D "TEST_PREFIX=${area}." -D "SKIPPED_EXIT_CODE=${TARVEL_TEST_SKIPPED_EXIT_CODE}"
      -D "TEST_ENVIRONMENT=QT_QPA_PLATFORM=offscreen$<SEMICOLON>TARVEL_FAKE_LLAMA_SERVER=$<TARGET_FILE_DIR:${target}>"
      -P ${PROJECT_SOURCE_DIR}/cmake/TarvelTestSuites.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  # CTest reads the list only once the program has been built.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE ${include_file} "if(EXISTS [==[${ctest_file}]==])\n  include([==[${ctest_file}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
