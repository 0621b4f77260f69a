# The program that ships reads no environment variable and carries no test
# hook: not one string in it, narrow or wide, names a LINKWART_ variable.
# cmake -DSTRINGS=/usr/bin/strings -DPROGRAM=... -P program_strings.cmake
cmake_minimum_required(VERSION 3.25)
set(found)
foreach(encoding s l)  # s: 7/8-bit text, l: UTF-16LE as Windows keeps wide text
  execute_process(COMMAND ${STRINGS} -a -e ${encoding} ${PROGRAM}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read ${PROGRAM}")
  endif()
  string(REGEX MATCHALL "[^\n]*LINKWART_[^\n]*" lines "${text}")
  list(APPEND found ${lines})
endforeach()
if(found)
  message(FATAL_ERROR "${PROGRAM} names test variables: ${found}")
endif()
message(STATUS "${PROGRAM}: no LINKWART_ string")
