# Two builds of one commit give the same bytes, wherever each is checked out
# (scripts/check-reproducible.sh proves it). Every time stamp an output
# carries is SOURCE_DATE_EPOCH: the caller's, or else the last commit's time.
# Sets SOURCE_DATE_EPOCH for the rest of the configure (the man page and the
# archives of `make dist` take it from there).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    # A source tree without its history: still one fixed time, never the clock.
    message(WARNING "no commit to take the build's time stamp from; set SOURCE_DATE_EPOCH "
                    "(the build uses 0, 1970-01-01)")
    set(SOURCE_DATE_EPOCH 0)
  endif()
  # A new commit or checkout brings its own time at the next build.
  execute_process(COMMAND git rev-parse --absolute-git-dir
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_dir AND EXISTS ${git_dir}/logs/HEAD)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
  endif()
endif()
# For the configure's own time stamps (string(TIMESTAMP) reads it).
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})

# No folder of this checkout or of the build tree reaches an output: not in
# __FILE__, not in debug information, not in a symbol table's file names.
add_compile_options(
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

if(CMAKE_CROSSCOMPILING)
  # MinGW's ld writes the link time into every PE header; with
  # SOURCE_DATE_EPOCH in its environment it writes that instead.
  foreach(lang C CXX)
    set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH})
  endforeach()
endif()
