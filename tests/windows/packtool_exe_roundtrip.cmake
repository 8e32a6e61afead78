# packtool.exe under Wine with the images it embedded: build a package with
# music, check that show calls it valid, extract it and compare every file.
# The song is an MP3 from a real encoder under a MIDI file's name: the MP3
# player variant must come with it.
# Usage: cmake -DPACKTOOL=packtool.exe -DEMULATOR=wine-run.sh -DWORK=dir -DPLAYER_LENGTH=n -DSIX_LENGTH=n
#              -DSONGS=dir -DMP3_PLAYER=midi-mp3.exe -DICON_PNG=file -DPROJECTOR=projector.exe
#              -P packtool_exe_roundtrip.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${PROJECTOR}" "${WORK}/projector.exe")
file(SIZE "${WORK}/projector.exe" projector_size)
file(SHA256 "${WORK}/projector.exe" projector)
file(COPY_FILE "${SONGS}/tagged.mp3" "${WORK}/song.mid")

function(run_packtool)
  execute_process(COMMAND ${EMULATOR} "${PACKTOOL}" ${ARGN}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "packtool.exe ${ARGN} ended with ${code}:\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# cmd's /? asks for help, before a command and after one.
run_packtool(/?)
string(FIND "${output}" "usage: packtool COMMAND" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "packtool.exe /? does not give the overview:\n${output}")
endif()
run_packtool(build /?)
string(FIND "${output}" "usage: packtool build" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "packtool.exe build /? does not describe build:\n${output}")
endif()

run_packtool(build --projector projector.exe --song song.mid --play loop --title "Café €"
             --variant nine -o show.exe)
# expect_json("key/key/.../expected" ...): fields of the last output.
function(expect_json)
  foreach(path IN LISTS ARGN)
    string(REPLACE "/" ";" field "${path}")
    list(POP_BACK field expected)
    string(JSON value ERROR_VARIABLE error GET "${output}" ${field})
    if(NOT value STREQUAL expected)
      message(FATAL_ERROR "show gives ${field} as '${value}' ${error}, not '${expected}':\n${output}")
    endif()
  endforeach()
endfunction()

run_packtool(show show.exe --json)
expect_json("launcher/variant/nine" "readings/0/header/title_bytes/436166e92080" "valid/ON"
            "readings/0/music/song_format/MP3" "readings/0/music/player_format/MP3")
run_packtool(extract show.exe -d unpacked)
foreach(pair "${WORK}/projector.exe;projector.exe" "${WORK}/song.mid;Midi.mid" "${MP3_PLAYER};Midi.exe")
  list(GET pair 0 given)
  list(GET pair 1 written)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${given}" "${WORK}/unpacked/${written}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "unpacked/${written} differs from ${given}")
  endif()
endforeach()
file(READ "${WORK}/unpacked/ml.dat" flag)
file(SIZE "${WORK}/unpacked/Midi.exe" player_size)
if(NOT flag STREQUAL "1" OR NOT player_size EQUAL PLAYER_LENGTH)
  message(FATAL_ERROR "ml.dat holds '${flag}' and Midi.exe has ${player_size} bytes")
endif()

# --icon through the image libraries as packtool.exe carries them: a PNG that
# is not square onto the six-icon launcher, read back by show and extract.
run_packtool(build --projector projector.exe --icon "${ICON_PNG}" -o iconic.exe)
file(SIZE "${WORK}/iconic.exe" iconic_size)
math(EXPR expected_size "${SIX_LENGTH} + 288 + ${projector_size}")
if(NOT iconic_size EQUAL expected_size)
  message(FATAL_ERROR "iconic.exe has ${iconic_size} bytes instead of ${expected_size}")
endif()
run_packtool(show iconic.exe --json)
expect_json("icon/picture/other" "valid/ON")
run_packtool(extract iconic.exe --icon iconic.ico)
file(READ "${WORK}/iconic.ico" ico HEX LIMIT 6)
if(NOT ico STREQUAL "000001000600")
  message(FATAL_ERROR "iconic.ico does not start as an icon file of 6 images: ${ico}")
endif()

# refuse_packtool(part-of-the-line ARGS...): packtool.exe ends with 1 and one
# line on stderr that holds the part.
function(refuse_packtool expected)
  execute_process(COMMAND ${EMULATOR} "${PACKTOOL}" ${ARGN}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${err}" "${expected}" at)
  string(REGEX MATCHALL "\n" lines "${err}")
  list(LENGTH lines count)
  if(NOT code EQUAL 1 OR at EQUAL -1 OR NOT count EQUAL 1)
    message(FATAL_ERROR "packtool.exe ${ARGN} ended with ${code}, not refused with '${expected}':\n${out}${err}")
  endif()
endfunction()

# The projector told by its content, from the Windows folder as an author
# would pick it (the 32-bit packtool.exe sees the 32-bit system files).
refuse_packtool("kernel32.dll' is a DLL, not a program" build --projector "C:\\windows\\system32\\kernel32.dll"
                -o dll.exe)
run_packtool(build --projector "C:\\windows\\system32\\cmd.exe" -o console.exe)
string(FIND "${output}" "cmd.exe' is a console program: the audience sees a console window" at)
if(at EQUAL -1)
  message(FATAL_ERROR "build with cmd.exe says nothing of its console:\n${output}")
endif()

# Never an output over an input, told by the file and not by its name: the
# same file in other letters, and a hard link to it.
file(CREATE_LINK "${WORK}/projector.exe" "${WORK}/linked.exe")
refuse_packtool("is the projector 'projector.exe' (the same file)" build --projector projector.exe -o PROJECTOR.EXE)
refuse_packtool("is the projector 'projector.exe' (the same file)" build --projector projector.exe -o linked.exe)
refuse_packtool("is the packaged file 'iconic.exe' (the same file)" extract iconic.exe --icon Iconic.exe)
# Names Win32 takes as one file, for outputs that do not exist yet: the
# icon never takes the place of the song or the projector extracted beside it.
foreach(spelling "Midi.mid." "Midi.mid..." "Midi.mid " "projector.exe " "Midi.mid::$DATA")
  refuse_packtool("are the same file" extract show.exe -d fresh --icon "fresh\\${spelling}")
  if(EXISTS "${WORK}/fresh")
    message(FATAL_ERROR "a refused extraction with --icon 'fresh\\${spelling}' left fresh/ behind")
  endif()
endforeach()
file(SHA256 "${WORK}/projector.exe" projector_after)
if(NOT projector_after STREQUAL projector)
  message(FATAL_ERROR "projector.exe changed")
endif()

# All or nothing: a folder where Midi.mid would go stops the extraction
# after projector.exe took its place; the projector.exe from before is back.
file(MAKE_DIRECTORY "${WORK}/again/Midi.mid")
file(WRITE "${WORK}/again/projector.exe" "from before")
refuse_packtool("Midi.mid': a folder of that name exists" extract show.exe -d again)
file(READ "${WORK}/again/projector.exe" kept)
file(GLOB left RELATIVE "${WORK}/again" "${WORK}/again/*")
list(SORT left)
if(NOT kept STREQUAL "from before" OR NOT left STREQUAL "Midi.mid;projector.exe")
  message(FATAL_ERROR "a failed extraction left again/ as '${left}', projector.exe holding '${kept}'")
endif()

# Read-only files in the way: refused before anything moves, nothing left
# beside them (Wine shows a file without write permission as read-only).
file(MAKE_DIRECTORY "${WORK}/locked")
foreach(name projector.exe Midi.mid)
  file(WRITE "${WORK}/locked/${name}" "from before")
  file(CHMOD "${WORK}/locked/${name}" PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
endforeach()
refuse_packtool("projector.exe': it is read-only" extract show.exe -d locked)
file(GLOB left RELATIVE "${WORK}/locked" "${WORK}/locked/*")
list(SORT left)
file(READ "${WORK}/locked/Midi.mid" kept)
if(NOT kept STREQUAL "from before" OR NOT left STREQUAL "Midi.mid;projector.exe")
  message(FATAL_ERROR "extracting over read-only files left locked/ as '${left}', Midi.mid holding '${kept}'")
endif()
