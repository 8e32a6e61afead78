# packtool.exe under Wine with the images it embedded: build a package with
# music, check that show calls it valid, extract it and compare every file.
# The song is an MP3 from a real encoder under a MIDI file's name: the MP3
# player variant must come with it.
# Usage: cmake -DPACKTOOL=packtool.exe -DEMULATOR=wine-run.sh -DWORK=dir -DPLAYER_LENGTH=n -DSIX_LENGTH=n
#              -DSONGS=dir -DMP3_PLAYER=midi-mp3.exe -DICON_PNG=file -P packtool_exe_roundtrip.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
string(REPEAT "projector bytes " 200 projector)
file(WRITE "${WORK}/projector.exe" "${projector}")
file(COPY_FILE "${SONGS}/tagged.mp3" "${WORK}/song.mid")

function(run_packtool)
  execute_process(COMMAND ${EMULATOR} "${PACKTOOL}" ${ARGN}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "packtool.exe ${ARGN} ended with ${code}:\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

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
math(EXPR expected_size "${SIX_LENGTH} + 288 + 3200")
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
