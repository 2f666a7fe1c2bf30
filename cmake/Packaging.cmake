# The Debian package of the installed tree (scripts/package.sh): cpack -G DEB.
# Its dependencies are those dpkg-shlibdeps finds for the program's libraries (the program's own
# core library it finds in the package, by the RUNPATH of the program and plug-ins), plus the
# plug-ins that are loaded at run time and so are invisible to it: GStreamer's elements of the
# live board, Qt's platform and image-format plug-ins.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelsample)
set(CPACK_PACKAGE_VENDOR "The QELSample developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-channel video capture viewer")
set(CPACK_PACKAGE_DESCRIPTION
    "QELSample drives a two-channel video frame grabber: it grabs a frame of two channels at once\n"
    "or continuously and shows them in an upper and a lower view, with the grab time, the\n"
    "acquisition settings, zoom, an A-scope trace and saving of the image. Without hardware it\n"
    "runs on a simulated board, test patterns, video files and V4L2 cameras; samples of each\n"
    "are installed.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The menu entry and the manual page name the folders of CMAKE_INSTALL_PREFIX: the package
# installs there too.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The QELSample developers <developers@qelsample.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows' controls are sized for the interface face (platform/UiFont); on this system that is
# Liberation Sans, which the package brings along.
# plugins-good holds the receivers of the network channels too (rtspsrc, souphttpsrc, udpsrc, the
# RTP depayloaders); srtsrc is in plugins-bad and H.264/H.265 decoders in libav, which only some
# channels need: recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-qpa-plugins, qt6-image-formats-plugins, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-bad, gstreamer1.0-libav")

include(CPack)
