# What `cmake --install` puts under the prefix: the programs in bin/, the
# files they ship in share/skylumen/ (where getProgramDataFile finds them),
# the desktop entry, the thumbnailer entry, the icon in the hicolor theme,
# the AppStream metadata, the manual pages and the package's copyright and
# change log.
#
# Components: "skylumen" for everything but the viewer, "viewer64" or
# "viewer32" for the viewer of this build's width, so that a 32-bit build's
# viewer can be installed beside a 64-bit build's programs:
#   cmake --install build32 --prefix P --component viewer32
include(GNUInstallDirs)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(SKYLUMEN_APP_ID org.skylumen.Skylumen)
set(data ${CMAKE_SOURCE_DIR}/data)
set(staged ${CMAKE_BINARY_DIR}/staged)
set(SKYLUMEN_ICON_SIZES 16 22 24 32 48 64 128 256)

# The PNG sizes of the icon theme, drawn from the scalable icon.
set(made_files)
foreach(size ${SKYLUMEN_ICON_SIZES})
  set(png ${staged}/icons/${size}x${size}/${SKYLUMEN_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${data}/desktop/${SKYLUMEN_APP_ID}.svg
    DEPENDS ${data}/desktop/${SKYLUMEN_APP_ID}.svg
    VERBATIM)
  list(APPEND made_files ${png})
  install(FILES ${png}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    COMPONENT skylumen)
endforeach()

# Files compressed the way Debian keeps them: gzip -9, no name or time inside.
function(add_gzipped_file source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

foreach(page Skylumen skylumen-cli)
  add_gzipped_file(${data}/man/${page}.1 ${staged}/man/${page}.1.gz)
  list(APPEND made_files ${staged}/man/${page}.1.gz)
endforeach()
configure_file(${data}/package/changelog.in ${staged}/changelog @ONLY)
add_gzipped_file(${staged}/changelog ${staged}/changelog.gz)
list(APPEND made_files ${staged}/changelog.gz)
configure_file(${data}/desktop/${SKYLUMEN_APP_ID}.metainfo.xml.in
               ${staged}/${SKYLUMEN_APP_ID}.metainfo.xml @ONLY)
# The viewer's own name leads to the launcher's manual page.
file(MAKE_DIRECTORY ${staged}/man)
file(CREATE_LINK Skylumen.1.gz ${staged}/man/Skylumen${SKYLUMEN_BITS}.1.gz SYMBOLIC)

add_custom_target(skylumen_data ALL DEPENDS ${made_files})

install(TARGETS Skylumen skylumen-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT skylumen)
install(TARGETS Skylumen${SKYLUMEN_BITS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT viewer${SKYLUMEN_BITS})
install(FILES ${staged}/man/Skylumen${SKYLUMEN_BITS}.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT viewer${SKYLUMEN_BITS})

install(FILES ${data}/Skylumen_starter.jpg ${data}/Skylumen_startmini.jpg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/skylumen COMPONENT skylumen)
install(DIRECTORY ${data}/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/skylumen/help
        OPTIONAL COMPONENT skylumen)
install(FILES ${data}/desktop/${SKYLUMEN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT skylumen)
# File managers' thumbnails: panoramas shown as a view of them.
install(FILES ${data}/desktop/skylumen.thumbnailer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers COMPONENT skylumen)
install(FILES ${data}/desktop/${SKYLUMEN_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT skylumen)
install(FILES ${staged}/${SKYLUMEN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT skylumen)
install(FILES ${staged}/man/Skylumen.1.gz ${staged}/man/skylumen-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT skylumen)
install(FILES ${data}/package/copyright ${staged}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/skylumen COMPONENT skylumen)
