# Each layer is one static library whose sources are the files of its folder, so a new file
# joins its layer without touching the build. A layer links only the layers below it.
# EXCLUDE takes regular expressions of sources that belong to another target (the app's main).
function(tarvel_layer name dir)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    # A layer whose first file is not written yet still links, so the tree keeps building.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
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
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVEL_FAKE_LLAMA_SERVER=$<TARGET_FILE_DIR:${target}>")
endfunction()
