# Whether this machine can run the i686 build's tests: its kernel must run
# 32-bit code (not every kernel has IA-32 emulation) and the 32-bit Wine must
# be there. The probe is a static i386 program of three instructions that
# exits with 42, built with the host's binutils, so no 32-bit C library is
# needed. Sets LINKWART_32BIT_REASON to why the tests cannot run, or empty.
function(linkwart_probe_32bit)
  set(reason "")
  set(work ${CMAKE_BINARY_DIR}/probe-32bit)
  file(MAKE_DIRECTORY ${work})
  file(WRITE ${work}/probe.s ".globl _start\n_start:\n  movl $1, %eax\n  movl $42, %ebx\n  int $0x80\n")
  find_program(LINKWART_HOST_AS NAMES as x86_64-linux-gnu-as)
  find_program(LINKWART_HOST_LD NAMES ld x86_64-linux-gnu-ld)
  if(NOT CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    set(reason "the 32-bit tests run under Wine on Linux only")
  elseif(NOT LINKWART_HOST_AS OR NOT LINKWART_HOST_LD)
    set(reason "no host assembler and linker (binutils) to build the 32-bit probe")
  else()
    execute_process(COMMAND ${LINKWART_HOST_AS} --32 -o ${work}/probe.o ${work}/probe.s
                    RESULT_VARIABLE assembled OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND ${LINKWART_HOST_LD} -m elf_i386 -static -o ${work}/probe ${work}/probe.o
                    RESULT_VARIABLE linked OUTPUT_QUIET ERROR_QUIET)
    if(NOT assembled EQUAL 0 OR NOT linked EQUAL 0)
      set(reason "the 32-bit probe could not be built (binutils without i386 support)")
    else()
      execute_process(COMMAND ${work}/probe RESULT_VARIABLE ran OUTPUT_QUIET ERROR_QUIET)
      if(NOT ran EQUAL 42)
        set(reason "this kernel does not run 32-bit programs (the i386 probe gave: ${ran})")
      elseif(NOT EXISTS /usr/lib/wine/wine OR NOT EXISTS /usr/lib/wine/wineserver32)
        set(reason "the 32-bit Wine is not installed (Debian: wine32:i386)")
      endif()
    endif()
  endif()
  set(LINKWART_32BIT_REASON "${reason}" PARENT_SCOPE)
endfunction()
