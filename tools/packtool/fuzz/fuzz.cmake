# The libFuzzer target packtool-fuzz: reads arbitrary bytes as a packaged file
# and formats the report `packtool show` prints. libFuzzer needs clang, while
# this tree may be built with g++, so clang++ is called directly on the
# sources (library and core alike, so all of them carry coverage).
# The target is on by default only when a trial link with the fuzzer and
# sanitizer runtimes succeeds: clang without its runtimes costs the fuzz
# target, not the build.
find_program(PACKTOOL_CLANGXX NAMES clang++ clang++-14)
set(packtool_fuzz_default OFF)
if(PACKTOOL_CLANGXX)
  set(trial_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz-trial)
  file(WRITE ${trial_dir}/trial.cpp
    "#include <cstddef>\n#include <cstdint>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${PACKTOOL_CLANGXX} -fsanitize=fuzzer,address,undefined ${trial_dir}/trial.cpp -o ${trial_dir}/trial
    RESULT_VARIABLE trial_result OUTPUT_QUIET ERROR_QUIET)
  if(trial_result EQUAL 0)
    set(packtool_fuzz_default ON)
  else()
    message(STATUS "packtool-fuzz: ${PACKTOOL_CLANGXX} cannot link -fsanitize=fuzzer; the fuzz target is off")
  endif()
endif()
option(PACKTOOL_FUZZ "Build the libFuzzer target packtool-fuzz with clang++ and its smoke test" ${packtool_fuzz_default})

if(PACKTOOL_FUZZ)
  if(NOT PACKTOOL_CLANGXX)
    message(FATAL_ERROR "PACKTOOL_FUZZ needs clang++, which was not found")
  endif()
  set(packtool_dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(core_dir ${PROJECT_SOURCE_DIR}/core)
  set(fuzz_sources
    ${packtool_dir}/fuzz/packtool_fuzz.cpp
    ${packtool_dir}/byte_source.cpp
    ${packtool_dir}/codepage.cpp
    ${packtool_dir}/package_reader.cpp
    ${packtool_dir}/report_format.cpp
    ${packtool_dir}/icon_group.cpp
    ${packtool_dir}/icon_launcher.cpp
    ${packtool_dir}/icon_palette.cpp
    ${packtool_dir}/icon_pe.cpp
    ${packtool_dir}/icon_picture.cpp
    ${packtool_dir}/icon_render.cpp
    ${packtool_dir}/icon_stb.cpp
    ${packtool_dir}/signature.cpp
    ${core_dir}/package_layout.cpp
    ${core_dir}/paths.cpp
    ${core_dir}/text.cpp)
  file(GLOB fuzz_headers ${packtool_dir}/*.h ${core_dir}/*.h)
  set(fuzz_binary ${CMAKE_CURRENT_BINARY_DIR}/packtool-fuzz)
  add_custom_command(OUTPUT ${fuzz_binary}
    COMMAND ${PACKTOOL_CLANGXX} -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=all -I${packtool_dir} -I${core_dir} -isystem ${STB_INCLUDE_DIR} ${fuzz_sources} -o ${fuzz_binary}
    DEPENDS ${fuzz_sources} ${fuzz_headers}
    COMMENT "Building the libFuzzer target packtool-fuzz with clang++"
    VERBATIM)
  add_custom_target(packtool-fuzz ALL DEPENDS ${fuzz_binary})

  # A few seconds over the seeds: new inputs go to a scratch corpus in the
  # build tree, never into the seeds in the source tree.
  set(smoke_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz-smoke)
  file(MAKE_DIRECTORY ${smoke_dir}/corpus)
  add_test(NAME packtool_fuzz_smoke
    COMMAND ${fuzz_binary} -runs=4000 -max_total_time=30 -seed=1 -artifact_prefix=${smoke_dir}/
            ${smoke_dir}/corpus ${packtool_dir}/fuzz/corpus
    WORKING_DIRECTORY ${smoke_dir})
endif()
