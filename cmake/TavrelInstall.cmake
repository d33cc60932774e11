# What `cmake --install` lays out, and the Debian packages CPack makes from the same rules
# (cpack -G DEB in the build folder). Components:
#   tavrel    the program, tavrel-tags and, on Linux, the desktop entry, the icon, the AppStream
#             metadata and the manual pages
#   peer      tavrel-peer, the stand-in player
#   designer  the Qt Designer plugin offering the two components
include(GNUInstallDirs)

set(TAVREL_APP_ID org.tavrel.tavrel)

if(TARGET tavrel)
  install(TARGETS tavrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tavrel)
endif()
install(TARGETS tavrel-tags RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tavrel)
if(TARGET tavrel-peer)
  install(TARGETS tavrel-peer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT peer)
endif()
if(TARGET tavrel_designer)
  # Where Designer looks: Qt's own plugin folder under the installation prefix.
  install(TARGETS tavrel_designer LIBRARY DESTINATION ${QT6_INSTALL_PLUGINS}/designer COMPONENT designer)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(sources ${PROJECT_SOURCE_DIR}/packaging/linux)
  set(generated ${PROJECT_BINARY_DIR}/packaging)
  if(TARGET tavrel)
    install(FILES ${sources}/${TAVREL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
            COMPONENT tavrel)
    install(FILES ${PROJECT_SOURCE_DIR}/mainwindow/images/tavrel.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TAVREL_APP_ID}.svg
            COMPONENT tavrel)
    configure_file(${sources}/${TAVREL_APP_ID}.metainfo.xml.in ${generated}/${TAVREL_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${generated}/${TAVREL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
            COMPONENT tavrel)
  endif()

  # Manual pages, compressed as Debian keeps them (no name or time stamp, so builds repeat).
  find_program(TAVREL_GZIP gzip REQUIRED)
  set(pages tavrel-tags)
  if(TARGET tavrel)
    list(APPEND pages tavrel)
  endif()
  set(compressed)
  foreach(page ${pages})
    configure_file(${sources}/${page}.1.in ${generated}/${page}.1 @ONLY)
    add_custom_command(OUTPUT ${generated}/${page}.1.gz
      COMMAND ${TAVREL_GZIP} -9 -n -c ${generated}/${page}.1 > ${generated}/${page}.1.gz
      DEPENDS ${generated}/${page}.1
      VERBATIM)
    list(APPEND compressed ${generated}/${page}.1.gz)
  endforeach()
  add_custom_target(tavrel_manpages ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tavrel)

  # Each package carries the machine-readable copyright file in its own documentation folder.
  set(doc_folders tavrel:tavrel)
  if(TARGET tavrel-peer)
    list(APPEND doc_folders peer:tavrel-peer)
  endif()
  if(TARGET tavrel_designer)
    list(APPEND doc_folders designer:tavrel-designer-plugin)
  endif()
  foreach(pair ${doc_folders})
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${sources}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

# Debian packages: one per component, named tavrel, tavrel-peer and tavrel-designer-plugin.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VENDOR "Tavrel")
set(CPACK_PACKAGE_CONTACT "Tavrel developers <tavrel@invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tavrel)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tavrel)
if(TARGET tavrel-peer)
  list(APPEND CPACK_COMPONENTS_ALL peer)
endif()
if(TARGET tavrel_designer)
  list(APPEND CPACK_COMPONENTS_ALL designer)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_TAVREL_PACKAGE_NAME tavrel)
set(CPACK_DEBIAN_TAVREL_PACKAGE_SECTION sound)
# Each description: the synopsis, then the extended text (CPack indents it).
set(CPACK_DEBIAN_TAVREL_DESCRIPTION "MP3 folder browser by ID3v1 tags
Tavrel shows a folder tree and, for the selected folder, a table of its MP3
files filled from their ID3v1 tags (album, track number, track name, artist,
comment), sortable by any column. Tags in Japanese (code page 932) are shown
as they were meant. The selected files go to a player that is already
running, which Tavrel also drives: play, pause, stop, next, previous.

Also contains tavrel-tags, which prints the tags as Tavrel reads them, for
people or as JSON Lines.")
# What no program links to but the window needs to be readable: Qt's SVG plugins draw the
# pictures, a Japanese font draws every text (any that provides fonts-japanese-gothic, the small
# IPA one by default; Noto's, which many desktops have, counts too), and Qt's Japanese texts give
# its own menus and dialogs in Japanese.
set(CPACK_DEBIAN_TAVREL_PACKAGE_DEPENDS
    "libqt6svg6 (>= 6.4), fonts-ipafont-gothic | fonts-japanese-gothic | fonts-noto-cjk, qt6-translations-l10n")
# Qt's Wayland platform, without which the window runs through XWayland; the desktop's opener for
# files when no player runs.
set(CPACK_DEBIAN_TAVREL_PACKAGE_RECOMMENDS "qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_PEER_PACKAGE_NAME tavrel-peer)
set(CPACK_DEBIAN_PEER_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PEER_DESCRIPTION "stand-in player for Tavrel
tavrel-peer holds a player's window on the D-Bus session bus, the way Tavrel
finds Winamp and SCMPX, and prints every message it receives, one line each.
It shows exactly what Tavrel sends to a player.")
set(CPACK_DEBIAN_DESIGNER_PACKAGE_NAME tavrel-designer-plugin)
set(CPACK_DEBIAN_DESIGNER_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_DESIGNER_PACKAGE_ENHANCES qt6-tools-dev-tools)
set(CPACK_DEBIAN_DESIGNER_DESCRIPTION "Tavrel's folder tree and sortable table for Qt Designer
Offers the folder tree TTreeViewDirectory and the sortable table TListViewEx
in Qt Designer's widget box, group 追加.")
include(CPack)
