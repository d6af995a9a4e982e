# What an installed tree holds, and the Debian package made of it. One list of what goes
# where: cmake --install and the package both take it.
#
# Everything goes under the install prefix, so that an install into the user's home
# (--prefix ~/.local) works without root. Two things work only outside it, and are written
# there only when asked for:
# - the PAM service of the lock: PAM reads /etc/pam.d only (TOLVANI_INSTALL_PAM_SERVICE);
# - XScreenSaver reads config files from /usr/share/xscreensaver/config only
#   (TOLVANI_XSCREENSAVER_CONFIG_DIR).
include(GNUInstallDirs)

option(TOLVANI_INSTALL_PAM_SERVICE "Install the lock's PAM service into TOLVANI_PAM_SERVICE_DIR (needs root)" OFF)
set(TOLVANI_PAM_SERVICE_DIR /etc/pam.d CACHE PATH "Folder of the PAM service files")
set(TOLVANI_XSCREENSAVER_CONFIG_DIR ${CMAKE_INSTALL_DATADIR}/xscreensaver/config CACHE PATH
    "Folder of XScreenSaver's config files (XScreenSaver reads /usr/share/xscreensaver/config only)")

set(res ${PROJECT_SOURCE_DIR}/res)
set(generated ${PROJECT_BINARY_DIR}/generated/install)

# Icon 131 in the hicolor theme, drawn from the XPM at build time at the sizes of its pixels;
# res/tolvani.svg is the same picture for every other size.
set(tolvani_icon_sizes 16 32 48 128)
add_executable(tolvani_make_icons ${res}/make_icons.cpp)
target_include_directories(tolvani_make_icons PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tolvani_make_icons PRIVATE Qt6::Gui)
set(icon_files)
foreach(size ${tolvani_icon_sizes})
  list(APPEND icon_files ${generated}/icons/${size}x${size}/apps/tolvani.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  # A tool built with the sanitizers would report Qt's own allocations as leaks.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:tolvani_make_icons> ${generated}/icons ${tolvani_icon_sizes}
  DEPENDS tolvani_make_icons ${res}/app_icon.xpm
  COMMENT "Drawing the icons")

# The man pages (English and Japanese) and the changelog, compressed as Debian wants them
# (-n: no name or time inside, so that two builds give the same bytes).
find_program(TOLVANI_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${generated}/tolvani.1.gz ${generated}/ja/tolvani.1.gz ${generated}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/ja
  COMMAND ${TOLVANI_GZIP} -9n -c ${res}/install/tolvani.1 > ${generated}/tolvani.1.gz
  COMMAND ${TOLVANI_GZIP} -9n -c ${res}/install/tolvani.ja.1 > ${generated}/ja/tolvani.1.gz
  COMMAND ${TOLVANI_GZIP} -9n -c ${res}/install/changelog > ${generated}/changelog.gz
  DEPENDS ${res}/install/tolvani.1 ${res}/install/tolvani.ja.1 ${res}/install/changelog
  COMMENT "Compressing the man pages and the changelog")
add_custom_target(tolvani_install_files ALL
  DEPENDS ${icon_files} ${generated}/tolvani.1.gz ${generated}/ja/tolvani.1.gz
          ${generated}/changelog.gz)

# The menu's two entries: the saver itself and its settings.
install(FILES ${res}/install/tolvani.desktop ${res}/install/tolvani-settings.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The idle watcher, off until the user turns it on: a systemd user unit, which names the
# program by the prefix it is installed to (known only at install time), and an autostart
# entry to copy into ~/.config/autostart. share/systemd/user is in systemd's search path both
# under /usr and under ~/.local.
install(CODE "
  set(tolvani_bindir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(${res}/install/tolvani-idle.service.in ${generated}/tolvani-idle.service @ONLY)")
install(FILES ${generated}/tolvani-idle.service DESTINATION ${CMAKE_INSTALL_DATADIR}/systemd/user)
install(FILES ${res}/install/tolvani-idle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvani/autostart)
install(FILES ${generated}/tolvani.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/ja/tolvani.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
install(DIRECTORY ${generated}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${res}/tolvani.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${res}/app_icon.xpm DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME tolvani.xpm)
install(FILES ${res}/install/tolvani.xml DESTINATION ${TOLVANI_XSCREENSAVER_CONFIG_DIR})
install(FILES ${res}/install/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvani)
# A copy of the PAM service inside the prefix, for whoever puts it in place by hand.
install(FILES ${res}/pam/tolvani DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvani/pam.d)

if(TOLVANI_INSTALL_PAM_SERVICE)
  install(FILES ${res}/pam/tolvani DESTINATION ${TOLVANI_PAM_SERVICE_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
else()
  install(CODE "
    message(STATUS \"Not installed: the PAM service of the lock. PAM reads it from ${TOLVANI_PAM_SERVICE_DIR} only, \"
      \"which needs root. To lock the screen, run as root: \"
      \"install -m 644 \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/tolvani/pam.d/tolvani ${TOLVANI_PAM_SERVICE_DIR}/tolvani \"
      \"(or configure with -DTOLVANI_INSTALL_PAM_SERVICE=ON and install as root).\")")
endif()
install(CODE "
  set(config_dir \"${TOLVANI_XSCREENSAVER_CONFIG_DIR}\")
  if(NOT IS_ABSOLUTE \"\${config_dir}\")
    set(config_dir \"\${CMAKE_INSTALL_PREFIX}/\${config_dir}\")
  endif()
  if(NOT config_dir STREQUAL \"/usr/share/xscreensaver/config\")
    message(STATUS \"XScreenSaver reads its config files from /usr/share/xscreensaver/config only: \"
      \"copy \${config_dir}/tolvani.xml there (as root) for its settings panel.\")
  endif()")

# The Debian package: scripts/package.sh.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvani)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tolvani Saver developers <tolvani@tolvani.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver of Japanese sayings")
# The synopsis is the summary; the extended description, lines of at most 80 characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sayings of philosophers, poets, statesmen and proverbs, in Japanese,\n"
    "brighten in, embossed, running down a black full-screen window, and are\n"
    "wiped by one of eight erase transitions. With a settings dialog, an editor\n"
    "for your own sayings, a preview, and the options of XScreenSaver's\n"
    "settings panel.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TOLVANI_HOME_PAGE})
# The libraries from the program's own links (dpkg-shlibdeps); the fonts it draws with; Qt's
# Wayland platform, a plugin that no link names and without which Qt cannot start on a
# Wayland desktop that has no XWayland.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-ipafont-mincho, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xsecurelock")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${res}/install/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
