# What `cmake --install` puts where, and the Debian package cpack makes of it (scripts/package.sh).
#
#   <prefix>/lib/norvane/        norvane, vidorra, velmori, slave/vidorra: the programs find each
#                                other beside themselves, as in the build tree
#   <prefix>/bin/                links to the three programs
#   <prefix>/share/norvane/      velmori-page/, docs/ (the manual), examples/demo/
#   /etc/norvane/norvane.ini     site defaults for a user's first settings file (<prefix>/etc for
#                                a prefix other than /usr)
#   <prefix>/share/applications, icons/hicolor, mime/packages, man/man1, doc/norvane
# The programs recognise this layout by their folder (src/support/ProgramLayout.h) and keep each
# user's files in ~/.config/norvane.

set(NV_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(NV_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(NV_LIBEXEC lib/norvane)
set(NV_DATA share/norvane)

install(TARGETS norvane vidorra velmori RUNTIME DESTINATION ${NV_LIBEXEC})
# The secondary video player is the same program started from "slave".
install(TARGETS vidorra RUNTIME DESTINATION ${NV_LIBEXEC}/slave)
install(CODE "
  foreach(program norvane vidorra velmori)
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\")
    message(STATUS \"Installing: \${link} -> ../${NV_LIBEXEC}/\${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK \"../${NV_LIBEXEC}/\${program}\" \"\${link}\" SYMBOLIC)
  endforeach()")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/velmori/page/ DESTINATION ${NV_DATA}/velmori-page)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${NV_DATA}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/demo/demo.cue DESTINATION ${NV_DATA}/examples/demo)
file(GLOB nv_demo_sounds ${PROJECT_SOURCE_DIR}/examples/demo/*.wav)
install(FILES ${nv_demo_sounds} DESTINATION ${NV_DATA}/examples/demo)

install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(etc /etc)
  else()
    set(etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
  endif()
  file(INSTALL DESTINATION \"\${etc}/norvane\" TYPE FILE FILES \"${NV_PACKAGING}/norvane.ini\")")

install(FILES ${NV_PACKAGING}/norvane.desktop DESTINATION share/applications)
install(FILES ${NV_PACKAGING}/norvane-show.xml DESTINATION share/mime/packages RENAME norvane.xml)
install(FILES ${NV_PACKAGING}/icons/norvane.svg DESTINATION share/icons/hicolor/scalable/apps)
install(DIRECTORY ${NV_PACKAGING}/icons/hicolor/ DESTINATION share/icons/hicolor)

# Man pages and the change log are compressed as Debian wants them: gzip -9, without a time stamp.
set(nv_gzipped)
foreach(page norvane.1 vidorra.1 velmori.1 changelog)
  if(page STREQUAL "changelog")
    set(source ${NV_PACKAGING}/changelog)
  else()
    set(source ${NV_PACKAGING}/man/${page})
  endif()
  add_custom_command(OUTPUT ${NV_PACKAGING_OUT}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NV_PACKAGING_OUT}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${NV_PACKAGING_OUT}/${page}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${page}"
    VERBATIM)
  list(APPEND nv_gzipped ${NV_PACKAGING_OUT}/${page}.gz)
endforeach()
add_custom_target(norvane_packaging_files ALL DEPENDS ${nv_gzipped})
install(FILES ${NV_PACKAGING_OUT}/norvane.1.gz ${NV_PACKAGING_OUT}/vidorra.1.gz ${NV_PACKAGING_OUT}/velmori.1.gz
  DESTINATION share/man/man1)
install(FILES ${NV_PACKAGING}/copyright ${NV_PACKAGING_OUT}/changelog.gz DESTINATION share/doc/norvane)

# ---- The Debian package
set(NORVANE_PACKAGE_MAINTAINER "Norvane maintainers <maintainers@norvane.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Norvane")
# Installed under DESTDIR with the prefix itself, so the /etc rule above sees "/usr".
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The first line is the synopsis; cpack indents the others.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "show control for theatre and live events
Norvane plays a show: a cue list of sounds, videos and pictures, MIDI, OSC,
mixer and DMX (Art-Net or USB) commands and cues of a lighting program. One
key fires the next cue; cues follow each other, fire from time lines and
times of day, and are fired remotely by OSC, MIDI, a phone's browser or a
second machine.
.
The package holds the desktop program norvane (which also runs without a
window), the video player vidorra and the web remote's page server velmori.")
# Libraries are found by dpkg-shlibdeps; what the programs load or look for by name is added here:
# the window system plugin, a General MIDI soundfont for MIDI file cues, xdg-open for the manual,
# ALSA's plugin that lets the plain ALSA output reach a sound server.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, timgm6mb-soundfont | fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libasound2-plugins")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pavucontrol")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${NV_PACKAGING}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
