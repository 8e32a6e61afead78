# The lengths the build pads the images to are read from core/package_layout.h,
# their one home, so the build and the code can never disagree about them.
# layout_constant(NAME var): sets `var` to the value of `constexpr ... NAME = n;`.
set(LAYOUT_HEADER ${CMAKE_CURRENT_LIST_DIR}/../core/package_layout.h)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LAYOUT_HEADER})
file(READ ${LAYOUT_HEADER} LAYOUT_HEADER_TEXT)

function(layout_constant name var)
  if(NOT LAYOUT_HEADER_TEXT MATCHES "constexpr [a-z0-9_]+ ${name} = ([0-9]+);")
    message(FATAL_ERROR "core/package_layout.h defines no number ${name}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
