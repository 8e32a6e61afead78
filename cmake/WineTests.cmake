# Wine prefixes for the Windows tests. One prefix is made per build tree as
# the template; every Windows test gets a fresh copy of its own (see
# scripts/make-wineprefix.sh) and, through scripts/wine-run.sh, a virtual
# display of its own. Tests therefore share no Windows directory, work root,
# desktop or foreground window, and run side by side.
set(WINE_PREFIX_TEMPLATE ${CMAKE_BINARY_DIR}/wineprefix)
set(MAKE_WINE_PREFIX ${PROJECT_SOURCE_DIR}/scripts/make-wineprefix.sh)
# Their sound goes through ALSA to its null device: real playback, silent,
# without the machine's or the user's own ALSA configuration.
set(WINE_TEST_ALSA_CONFIG ${PROJECT_SOURCE_DIR}/tests/windows/null-audio.conf)
add_test(NAME wineprefix_template COMMAND ${MAKE_WINE_PREFIX} --alsa-audio ${WINE_PREFIX_TEMPLATE})
set_tests_properties(wineprefix_template PROPERTIES
  FIXTURES_SETUP wineprefix_template RESOURCE_LOCK wineprefix_template TIMEOUT 900)

# wine_test_in_own_prefix(test): gives an existing test its own prefix.
function(wine_test_in_own_prefix test)
  set(dir ${CMAKE_BINARY_DIR}/wineprefixes/${test})
  add_test(NAME ${test}_prefix COMMAND ${MAKE_WINE_PREFIX} ${dir} ${WINE_PREFIX_TEMPLATE})
  set_tests_properties(${test}_prefix PROPERTIES
    FIXTURES_SETUP ${test}_prefix FIXTURES_REQUIRED wineprefix_template TIMEOUT 900)
  set_tests_properties(${test} PROPERTIES
    FIXTURES_REQUIRED ${test}_prefix ENVIRONMENT "WINEPREFIX=${dir};ALSA_CONFIG_PATH=${WINE_TEST_ALSA_CONFIG}" TIMEOUT 900)
endfunction()

# wine_tests_start_early(cost test...): long tests start first, their prefix
# copies with them, so that the run ends with them and not after them (CTest
# knows nothing of their length on a fresh clone).
function(wine_tests_start_early cost)
  foreach(test IN LISTS ARGN)
    set_tests_properties(${test} ${test}_prefix PROPERTIES COST ${cost})
  endforeach()
endfunction()
