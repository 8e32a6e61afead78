# Makes a delay-import library for one system DLL out of MinGW's import
# library for it: nm lists the DLL's functions, and dlltool turns that list
# into a library whose functions load the DLL on their first call.
# Usage: cmake -DNM=nm -DDLLTOOL=dlltool -DIMPORT_LIBRARY=libuser32.a -DDLL=user32
#              -DOUTPUT=libuser32_delay.a -P DelayImportLibrary.cmake
execute_process(COMMAND ${NM} ${IMPORT_LIBRARY} OUTPUT_VARIABLE symbols ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} could not list ${IMPORT_LIBRARY}")
endif()
string(REGEX MATCHALL " I __imp__[^\n]+" imports "${symbols}")
list(REMOVE_DUPLICATES imports)
set(definition "LIBRARY ${DLL}.dll\nEXPORTS\n")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^ I __imp__" "" symbol "${import}")
  # A stdcall name carries its argument bytes; the DLL exports it without.
  string(REGEX REPLACE "@[0-9]+$" "" exported "${symbol}")
  string(APPEND definition "${symbol} == ${exported}\n")
endforeach()
if(NOT imports)
  message(FATAL_ERROR "${IMPORT_LIBRARY} lists no functions of ${DLL}.dll")
endif()
file(WRITE ${OUTPUT}.def "${definition}")
# dlltool names the library's members and symbols after its temp prefix,
# by default the output's whole path; ld orders the import sections by those
# names, so a prefix with the path in it would move the images' import
# tables with the folder the tree is built in.
get_filename_component(folder ${OUTPUT} DIRECTORY)
execute_process(COMMAND ${DLLTOOL} --input-def ${OUTPUT}.def --dllname ${DLL}.dll --output-delaylib ${OUTPUT}
                        --temp-prefix ${DLL}_delay
                WORKING_DIRECTORY ${folder}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not make ${OUTPUT}")
endif()
