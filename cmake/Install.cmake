# SPDX-License-Identifier: GPL-3.0-or-later
# Where `cmake --install` puts the program on Linux, and the Debian package made from that tree
# (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)
set(vell_assets ${PROJECT_SOURCE_DIR}/assets)
set(vell_id com.orrinmabble.vell)

install(TARGETS mabble-vell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop entry also registers the URL schemes (x-scheme-handler) of the deep links.
install(FILES ${vell_assets}/desktop/${vell_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${vell_assets}/desktop/${vell_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(vell_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size IN ITEMS 16 22 24 32 48 64 128)
  install(FILES ${vell_assets}/icons/hicolor/app-${size}.png
    DESTINATION ${vell_icons}/${size}x${size}/apps RENAME ${vell_id}.png)
endforeach()
install(FILES ${vell_assets}/icons/app-256.png DESTINATION ${vell_icons}/256x256/apps RENAME ${vell_id}.png)
install(FILES ${vell_assets}/icons/app-512.png DESTINATION ${vell_icons}/512x512/apps RENAME ${vell_id}.png)
install(FILES ${vell_assets}/icons/app.svg DESTINATION ${vell_icons}/scalable/apps RENAME ${vell_id}.svg)
# The tray icon by name, so that the desktop draws it in the panel's own colour.
install(FILES ${vell_assets}/icons/tray-symbolic.svg
  DESTINATION ${vell_icons}/symbolic/apps RENAME ${vell_id}-symbolic.svg)

set(CPACK_PACKAGE_NAME mabble-vell)
set(CPACK_PACKAGE_VENDOR "Orrin Mabble")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sing along with the song your music player is playing")
set(CPACK_PACKAGE_CONTACT "Orrin Mabble <support@orrinmabble.com>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY mabble-vell)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://orrinmabble.com/vell)
# Shared libraries are found by dpkg-shlibdeps; what Qt loads at run time (QML modules, the
# platform and image plugins) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, qt6-qpa-plugins, libqt6svg6, libqt6sql6-sqlite, libtag1v5")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mpv-mpris")
include(CPack)
