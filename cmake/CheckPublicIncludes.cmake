# Fails when a source of app/ or views/ includes a header of sdk/ that is not one of the SDK's
# public headers, and names each such include by file and line.
#
#   cmake -DSOURCE=<repository root> [-DLIST=<file with the list>] -P CheckPublicIncludes.cmake
#
# The public headers are the ones the list file names in backquotes (`sdk/QelVideo.h`) between
# the lines <!-- public-sdk-headers --> and <!-- /public-sdk-headers -->; LIST defaults to the
# repository's docs/architecture.md, which shows that list to the reader.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE)
    message(FATAL_ERROR "CheckPublicIncludes: give the repository root as -DSOURCE=<folder>")
endif()
if(NOT DEFINED LIST)
    set(LIST "${SOURCE}/docs/architecture.md")
endif()
if(NOT EXISTS "${LIST}")
    message(FATAL_ERROR "CheckPublicIncludes: ${LIST} does not exist")
endif()

file(READ "${LIST}" list_text)
string(FIND "${list_text}" "<!-- public-sdk-headers -->" list_begin)
string(FIND "${list_text}" "<!-- /public-sdk-headers -->" list_end)
if(list_begin LESS 0 OR list_end LESS list_begin)
    message(FATAL_ERROR "CheckPublicIncludes: ${LIST} has no list of public SDK headers between "
                        "<!-- public-sdk-headers --> and <!-- /public-sdk-headers -->")
endif()
math(EXPR list_length "${list_end} - ${list_begin}")
string(SUBSTRING "${list_text}" ${list_begin} ${list_length} list_text)
string(REGEX MATCHALL "`sdk/[^`]+`" quoted "${list_text}")
set(public)
foreach(entry IN LISTS quoted)
    string(REPLACE "`" "" entry "${entry}")
    list(APPEND public "${entry}")
endforeach()
if(NOT public)
    message(FATAL_ERROR "CheckPublicIncludes: the list in ${LIST} names no header")
endif()

set(offences 0)
foreach(layer app views)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE}"
        "${SOURCE}/${layer}/*.h" "${SOURCE}/${layer}/*.hpp" "${SOURCE}/${layer}/*.cpp"
        "${SOURCE}/${layer}/*.cc" "${SOURCE}/${layer}/*.cxx" "${SOURCE}/${layer}/*.inl")
    list(SORT sources)
    foreach(source IN LISTS sources)
        file(READ "${SOURCE}/${source}" text)
        if(NOT text MATCHES "sdk/")
            continue()
        endif()
        # One list element a line: the characters that would split or join elements go first.
        string(REPLACE ";" "<semicolon>" text "${text}")
        string(REPLACE "[" "<open>" text "${text}")
        string(REPLACE "]" "<close>" text "${text}")
        string(REPLACE "\\" "<backslash>" text "${text}")
        string(REPLACE "\n" ";" lines "${text}")
        set(number 0)
        foreach(line IN LISTS lines)
            math(EXPR number "${number} + 1")
            if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^\">]*)[\">]")
                continue()
            endif()
            set(header "${CMAKE_MATCH_1}")
            # "../sdk/..." from a folder of app/ reaches the same headers.
            string(REGEX REPLACE "^((\\.|\\.\\.)/)+" "" header "${header}")
            if(NOT header MATCHES "^sdk/")
                continue()
            endif()
            if(NOT header IN_LIST public)
                message("${source}:${number}: includes ${header}, which is not a public SDK header")
                math(EXPR offences "${offences} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if(offences GREATER 0)
    message(FATAL_ERROR "${offences} includes of SDK headers outside the public set; the public "
                        "headers are listed in ${LIST}")
endif()
