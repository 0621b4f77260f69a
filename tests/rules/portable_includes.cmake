# Fails, naming each file and line, when a file of the portable core includes
# anything but the project's own headers (its own folders and the stand-ins)
# and the C++ standard library. Run as
#   cmake -DSOURCE_DIR=<tree> -P portable_includes.cmake
cmake_minimum_required(VERSION 3.25)

set(portable_folders app checks series overview discovery IPHelper)
# Where the portable core may take a quoted header from: its own folders and
# the stand-ins for the system and the UI classes.
set(own_header_folders ${portable_folders} platform/os platform/udp platform/ui)
set(stand_in_headers
    platform/os/os.h platform/os/dotted_decimal.h platform/os/ipv4.h platform/os/endpoint.h platform/os/route.h platform/os/path_watch.h platform/os/discovery_services.h platform/os/local_time.h platform/os/user_files.h platform/os/echo_batch.h platform/udp/IdUDPClient.h
    platform/ui/vcl.h platform/ui/TStringList.h)

# Which of the core's folders each folder may take headers from: the single
# run (checks) stands on its own, the continuous test (series) and the search
# (discovery) build on it, the overview on the continuous test, and only the windows (app) see everything.
set(core_folders_of_IPHelper IPHelper)
set(core_folders_of_checks checks IPHelper)
set(core_folders_of_series series checks IPHelper)
set(core_folders_of_discovery discovery checks IPHelper)
set(core_folders_of_overview overview series checks IPHelper)
set(core_folders_of_app ${portable_folders})

# The checks and the address table drive no window: the window sets its
# lamps from the run record.
set(window_free_folders checks series overview discovery IPHelper)
set(window_headers platform/ui/vcl.h)

set(standard_headers
    # C++ library headers
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
    concepts condition_variable coroutine deque exception execution expected filesystem
    format forward_list fstream functional future initializer_list iomanip ios iosfwd
    iostream istream iterator latch limits list locale map memory memory_resource mutex new
    numbers numeric optional ostream print queue random ranges ratio regex scoped_allocator
    semaphore set shared_mutex source_location span spanstream sstream stack stacktrace
    stdexcept stop_token streambuf string string_view strstream syncstream system_error
    thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
    variant vector version
    # C library headers in their C++ form
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal
    cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(faults "")
set(checked 0)
foreach(folder IN LISTS portable_folders)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp
       ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.inc)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    get_filename_component(file_folder ${file} DIRECTORY)
    file(STRINGS ${SOURCE_DIR}/${file} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include")
        continue()
      endif()
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        if(NOT CMAKE_MATCH_1 IN_LIST standard_headers)
          string(APPEND faults "${file}:${number}: <${CMAKE_MATCH_1}> is not a C++ standard header\n")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        # The file's own folder, then the folders its target may see.
        set(found "")
        foreach(candidate ${file_folder} ${own_header_folders})
          if(EXISTS ${SOURCE_DIR}/${candidate}/${header}
             AND NOT IS_DIRECTORY ${SOURCE_DIR}/${candidate}/${header})
            file(RELATIVE_PATH found ${SOURCE_DIR} ${SOURCE_DIR}/${candidate}/${header})
            break()
          endif()
        endforeach()
        set(allowed FALSE)
        if(found)
          string(REGEX REPLACE "/.*" "" found_top ${found})
          if(found IN_LIST stand_in_headers OR found_top IN_LIST portable_folders)
            set(allowed TRUE)
          endif()
        endif()
        if(NOT allowed)
          string(APPEND faults "${file}:${number}: \"${header}\" is not one of the project's portable headers\n")
        endif()
        string(REGEX REPLACE "/.*" "" file_top ${file})
        if(found AND found_top IN_LIST portable_folders AND NOT found_top IN_LIST core_folders_of_${file_top})
          string(REPLACE ";" ", " allowed_folders "${core_folders_of_${file_top}}")
          string(APPEND faults "${file}:${number}: \"${header}\" is ${found_top}'s; ${file_top} builds on ${allowed_folders} only\n")
        endif()
        if(found IN_LIST window_headers AND file_top IN_LIST window_free_folders)
          string(APPEND faults "${file}:${number}: \"${header}\" is the window's; ${file_top} drives no window\n")
        endif()
      else()
        string(APPEND faults "${file}:${number}: an include the check cannot read: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no files found under ${portable_folders} in ${SOURCE_DIR}")
endif()
if(faults)
  message("${faults}")
  message(FATAL_ERROR "Includes that break the layers (above).")
endif()
message(STATUS "${checked} files of ${portable_folders} include only the project's headers and the C++ standard library")
