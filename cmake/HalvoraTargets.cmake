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

# halvora_plugin_module(target DIRECTORY dir): a product's plug-in binary,
# dir/Halvora.so, with the Highway library it needs copied beside it (few
# desktops have it; the module looks beside itself first). Only its entry
# points are exported, not the static libraries' symbols, and it stays
# loaded once loaded: the editor's libraries (Xlib, Cairo, pixman,
# fontconfig) keep process-wide state and callbacks that must not point
# into unloaded code when a host closes the module and goes on.
function(halvora_plugin_module target)
  cmake_parse_arguments(ARG "" "DIRECTORY" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${HALVORA_WARNINGS})
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,-z,nodelete)
  # A sanitized module takes its runtime from the host program, so it may
  # not insist on resolving every symbol itself.
  if(NOT HALVORA_SANITIZE AND NOT HALVORA_TSAN)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME Halvora
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${ARG_DIRECTORY}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  find_package(hwy REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:hwy::hwy>
      ${ARG_DIRECTORY}/$<TARGET_SONAME_FILE_NAME:hwy::hwy>
    VERBATIM)
endfunction()

# halvora_bundle_resources(target DESTINATION dir): the VST 3 bundle's
# resources (the initial bank, the editor's images and its font) copied
# into dir, another format's bundle, before target builds.
function(halvora_bundle_resources target)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${HALVORA_RESOURCES_DIR} ${ARG_DESTINATION}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${HALVORA_INIT_BANK} halvora_panel_art_images
    COMMENT "Copying the resources into ${ARG_DESTINATION}"
    VERBATIM)
  add_custom_target(${target}_resources ALL DEPENDS ${stamp})
  add_dependencies(${target}_resources halvora_init_bank halvora_panel_art_images)
  add_dependencies(${target} ${target}_resources)
endfunction()

# halvora_test(name SOURCES ... [DEPS ...] [X_SERVER]): a GoogleTest binary whose cases ctest
# lists one by one. With X_SERVER every case runs against a private Xvfb of its own
# (tests/support/with_xvfb.sh). With SERIAL no other test runs beside its cases (those
# that keep a real-time audio graph running and count its xruns).
function(halvora_test name)
  cmake_parse_arguments(ARG "X_SERVER;SERIAL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${HALVORA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(ARG_X_SERVER)
    # ctest runs each case through the wrapper (the emulator is only a prefix).
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "sh;${PROJECT_SOURCE_DIR}/tests/support/with_xvfb.sh")
  endif()
  set(serial)
  if(ARG_SERIAL)
    set(serial PROPERTIES RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${serial})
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
