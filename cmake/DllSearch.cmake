# restrict_dll_search(target [DELAY dll...]): a Windows program of ours takes
# the DLLs the system loads for it from the system folder only, never from
# the folder it was started from or the current folder.
#
# The program calls RestrictDllSearchToSystemFolder() first thing (win32/);
# that covers every DLL loaded after it. For the DLLs the loader resolves
# before the first line, two things go into the image:
# - a load configuration whose dependent load flags keep the image's imports
#   to the system folder (Windows 10 1607 and later honour it; GNU ld 2.40
#   links the structure but leaves the directory that points at it empty, so
#   cmake/set_image_directories.py fills it in after linking);
# - the DLLs named after DELAY are delay-loaded: the image imports only
#   kernel32 and the C runtime at load time, and each other DLL is loaded on
#   its first call, after the search is restricted. Their own imports come
#   along then, also from the system folder (Wine's user32, for one, imports
#   version.dll, which the loader would otherwise look for beside the program).
#
# GNU ld 2.40 drops the call stubs of a delay-import library that nothing
# calls by name, and code calls Win32 through the import pointers unless
# DECLSPEC_IMPORT is empty; the top-level CMakeLists.txt empties it for the
# Windows build, and set_image_directories.py fails the build on any
# delay-import slot left without its stub.
add_library(dll_search OBJECT ${PROJECT_SOURCE_DIR}/win32/dll_search.cpp ${PROJECT_SOURCE_DIR}/win32/load_config.cpp)
target_include_directories(dll_search PUBLIC ${PROJECT_SOURCE_DIR}/win32)
target_compile_options(dll_search PRIVATE -Wall -Wextra)
target_link_libraries(dll_search PRIVATE lean_code)

add_library(delay_import_end OBJECT ${PROJECT_SOURCE_DIR}/win32/delay_import_end.cpp)

# The delay-import library of one system DLL, made once per build tree. It
# has the ordinary import library's name in a folder of its own: a program
# that searches that folder first takes it for every -l of the DLL, those of
# the compiler's own list of system libraries included, wherever they stand
# on the link line.
function(delay_import_library dll out_folder)
  set(folder ${CMAKE_BINARY_DIR}/delay-import/${dll})
  if(NOT TARGET delay_import_${dll})
    find_library(import_library_${dll} NAMES ${dll} REQUIRED)
    add_custom_command(OUTPUT ${folder}/lib${dll}.a
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL} -DIMPORT_LIBRARY=${import_library_${dll}}
              -DDLL=${dll} -DOUTPUT=${folder}/lib${dll}.a -P ${PROJECT_SOURCE_DIR}/cmake/DelayImportLibrary.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/cmake/DelayImportLibrary.cmake
      VERBATIM)
    add_custom_target(delay_import_${dll} DEPENDS ${folder}/lib${dll}.a)
  endif()
  set(${out_folder} ${folder} PARENT_SCOPE)
endfunction()

function(restrict_dll_search target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DELAY")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  target_link_libraries(${target} PRIVATE dll_search)
  # Required, so that --gc-sections keeps what nothing refers to.
  target_link_options(${target} PRIVATE -Wl,-Map=${map} -Wl,--require-defined=__load_config_used)
  if(arg_DELAY)
    target_link_libraries(${target} PRIVATE delay_import_end)
    target_link_options(${target} PRIVATE -Wl,--require-defined=_DelayImportDescriptorsEnd)
    foreach(dll IN LISTS arg_DELAY)
      delay_import_library(${dll} folder)
      add_dependencies(${target} delay_import_${dll})
      # Searched by a path relative to where the link runs: ld orders the
      # import sections by the names of the files they come from, and an
      # absolute path would sort before or after the system's libraries
      # depending on the folder the tree is built in.
      file(RELATIVE_PATH relative ${CMAKE_CURRENT_BINARY_DIR} ${folder})
      target_link_options(${target} PRIVATE -L${relative})
      target_link_libraries(${target} PRIVATE ${dll})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${folder}/lib${dll}.a)
    endforeach()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${DEBIAN_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/set_image_directories.py $<TARGET_FILE:${target}> ${map}
    VERBATIM)
endfunction()
