# Project-wide target helpers: our own code builds warning-clean, and every
# library, tool, test and benchmark gets the same sanitizer flags.

set(HALVORA_WARNINGS -Wall -Wextra -Werror)

if(HALVORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(HALVORA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# halvora_include_root(target): the headers of the calling folder of src/,
# reachable as "<folder>/<file>.h" from the target and whatever links it, and
# no other folder's. A library thus sees its own headers and those of the
# libraries it links: an include that runs against the layers does not
# compile. The root is a folder of links in the build tree, made anew at
# every configure; a new header is picked up by the next build.
function(halvora_include_root target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  # Sources too: a Highway source includes itself once per SIMD target.
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS headers)
    get_filename_component(file ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${file} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# halvora_library(name SOURCES ... [DEPS ...]): one static library per folder
# of src/; it may include its own folder's headers and those of its DEPS.
function(halvora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  halvora_include_root(${name})
  target_compile_options(${name} PRIVATE ${HALVORA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# halvora_test(name SOURCES ... [DEPS ...] [X_SERVER]): a GoogleTest binary whose cases ctest
# lists one by one. With X_SERVER every case runs against a private Xvfb of its own
# (tests/support/with_xvfb.sh).
function(halvora_test name)
  cmake_parse_arguments(ARG "X_SERVER" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${HALVORA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(ARG_X_SERVER)
    # ctest runs each case through the wrapper (the emulator is only a prefix).
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "sh;${PROJECT_SOURCE_DIR}/tests/support/with_xvfb.sh")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# halvora_benchmark(name SOURCES ... [DEPS ...]): a Google Benchmark binary, bench_<name>.
function(halvora_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${ARG_SOURCES})
  target_compile_options(bench_${name} PRIVATE ${HALVORA_WARNINGS})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# halvora_tool(name SOURCES ... [DEPS ...]): a command-line tool of tools/.
function(halvora_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${HALVORA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
