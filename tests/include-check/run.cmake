# Runs cmake/CheckPublicIncludes.cmake on the small tree beside this file, with the list of
# docs/architecture.md, and checks that it fails naming exactly the includes of SDK internals
# from app/ and views/; then that a list file without the list fails too instead of passing.
#
#   cmake -DSOURCE=<repository root> -P tests/include-check/run.cmake

cmake_minimum_required(VERSION 3.25)

set(check "${SOURCE}/cmake/CheckPublicIncludes.cmake")
set(tree "${SOURCE}/tests/include-check")

execute_process(
    COMMAND "${CMAKE_COMMAND}" -DSOURCE=${tree} -DLIST=${SOURCE}/docs/architecture.md
            -P "${check}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with includes of SDK internals:\n${out}${err}")
endif()

string(REGEX MATCHALL "[^\n]+:[0-9]+: includes [^\n]+" reported "${out}${err}")
set(expected
    "app/Window.cpp:7: includes sdk/board/IniFile.h, which is not a public SDK header"
    "app/Window.cpp:8: includes sdk/genicam/CameraList.h, which is not a public SDK header"
    "app/Window.cpp:9: includes sdk/imaging/PageSource.h, which is not a public SDK header"
    "app/Window.cpp:10: includes sdk/file/ImageFileEncoding.h, which is not a public SDK header"
    "app/tools/Tool.h:4: includes sdk/sim/SimulatedBoard.h, which is not a public SDK header"
    "views/Pair.cpp:4: includes sdk/display/QelDisplayView.h, which is not a public SDK header")
if(NOT reported STREQUAL expected)
    string(REPLACE ";" "\n" reported "${reported}")
    string(REPLACE ";" "\n" expected "${expected}")
    message(FATAL_ERROR "the check reported\n${reported}\ninstead of\n${expected}")
endif()

execute_process(
    COMMAND "${CMAKE_COMMAND}" -DSOURCE=${tree} -DLIST=${tree}/no-list.md -P "${check}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
# CMake wraps the lines of an error message.
string(REGEX REPLACE "[ \n]+" " " err "${err}")
if(result EQUAL 0 OR NOT err MATCHES "has no list of public SDK headers")
    message(FATAL_ERROR "a list file without the list was not refused:\n${out}${err}")
endif()
