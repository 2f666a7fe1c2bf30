# The build identity of the backend plug-ins: the first 16 hex digits of a SHA-256 over the
# headers that a plug-in and the core library share (the entry points and every class they pass
# or call), each with its path. The loader refuses a plug-in whose identity is not its own, so a
# plug-in of another build does not load even when the interface version is the same. It is
# computed when configuring, from the sources alone, so that a build from a source tarball has
# one too; a change to one of these headers configures again.
set(QEL_BACKEND_INTERFACE_HEADERS
    sdk/CameraFeatures.h
    sdk/CaptureRecord.h
    sdk/backends/BackendPlugin.h
    sdk/board/BoardBackend.h
    sdk/board/BoardConfig.h
    sdk/board/BoardError.h
    sdk/board/FramePairing.h
    sdk/board/ChannelSections.h
    sdk/board/IniFile.h
    sdk/board/TriggerMode.h
    sdk/imaging/Levels.h
    sdk/genicam/AravisCamera.h
    sdk/genicam/GenicamCamera.h
    platform/Logging.h
    platform/V4l2Ioctl.h)

set(text "")
foreach(header IN LISTS QEL_BACKEND_INTERFACE_HEADERS)
    set(path ${PROJECT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "cmake/BackendBuildId.cmake names ${header}, which does not exist")
    endif()
    file(SHA256 ${path} hash)
    string(APPEND text "${header} ${hash}\n")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
endforeach()
string(SHA256 hash "${text}")
string(SUBSTRING ${hash} 0 16 QEL_BACKEND_BUILD_ID)
message(STATUS "Backend plug-in build identity: ${QEL_BACKEND_BUILD_ID}")
