# The Debian package skylumen_<version>_<arch>.deb (`make deb`): this build's
# install tree under /usr, stripped, with its library dependencies found by
# dpkg-shlibdeps and the plugins and helpers the programs load at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skylumen)
set(CPACK_PACKAGE_VENDOR "The Skylumen developers")
set(CPACK_PACKAGE_CONTACT "The Skylumen developers <packages@skylumen.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and editor for 360-degree panoramas and photographs")
set(CPACK_PACKAGE_DESCRIPTION
    "Skylumen shows a panorama or a photograph as a perspective view that you\n"
    "turn by dragging and zoom with the wheel. It decides by itself whether a\n"
    "picture is an equirectangular panorama, a photograph of known lens or a\n"
    "plain picture, reads and writes the camera's location, bearing and tilt\n"
    "in Exif and GPano XMP, fills missing poles, saves views, and exports the\n"
    "location as GPX or KML.\n"
    "\n"
    "The command-line tool skylumen-cli does the same to pictures in scripts\n"
    "and on machines without a screen.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The viewer of the other width is built in a tree of its own and is no part
# of this architecture's package.
set(CPACK_COMPONENTS_ALL skylumen viewer${SKYLUMEN_BITS})
set(CPACK_DEB_COMPONENT_INSTALL OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SKYLUMEN_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's window-system
# plugins, the TIFF and WebP readers, SVG, and xdg-utils to open files and
# addresses with the desktop's programs. (libheif1, which dpkg-shlibdeps
# finds, brings its HEVC and AV1 decoders as its own dependencies.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils")
# qt6-wayland lets a Wayland desktop run the viewer natively rather than
# through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-image-formats-plugins, libqt6svg6, fonts-dejavu-core, qt6-wayland")
include(CPack)
