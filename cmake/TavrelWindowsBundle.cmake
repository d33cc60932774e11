# The program as it ships for Windows, laid out in <build>/bundle: tavrel.exe and tavrel-tags.exe
# with the Qt libraries, plugins and translation they use and, for MinGW, its runtime DLLs. The
# folder runs wherever it is copied (tools/windows/package.sh zips it; the program test runs a copy).
set(TAVREL_BUNDLE_DIR ${PROJECT_BINARY_DIR}/bundle)

find_file(TAVREL_QTBASE_JA qtbase_ja.qm
  PATHS ${TAVREL_QT_TRANSLATIONS} /usr/share/qt6/translations "${QT6_INSTALL_PREFIX}/translations"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

set(commands)
macro(bundle_copy file dir)
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVREL_BUNDLE_DIR}/${dir}
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${TAVREL_BUNDLE_DIR}/${dir})
endmacro()

bundle_copy($<TARGET_FILE:tavrel> .)
bundle_copy($<TARGET_FILE:tavrel-tags> .)
foreach(lib Core Gui Widgets)
  bundle_copy($<TARGET_FILE:Qt6::${lib}> .)
endforeach()
if(TARGET Qt6::Svg)
  bundle_copy($<TARGET_FILE:Qt6::Svg> .)
  bundle_copy($<TARGET_FILE:Qt6::QSvgIconPlugin> iconengines)
  bundle_copy($<TARGET_FILE:Qt6::QSvgPlugin> imageformats)
endif()
bundle_copy($<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> platforms)
bundle_copy($<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> styles)
bundle_copy($<TARGET_FILE:Qt6::QICOPlugin> imageformats)
foreach(dll ${TAVREL_MINGW_RUNTIME_DLLS})
  bundle_copy(${dll} .)
endforeach()
if(TAVREL_QTBASE_JA)
  bundle_copy(${TAVREL_QTBASE_JA} translations)
else()
  message(WARNING "qtbase_ja.qm not found (Debian: qt6-translations-l10n); Qt's own dialogs will speak English")
endif()

# qt.conf: Qt's prefix is the program's folder, so the plugins and the translation are found
# there wherever the folder is.
configure_file(${PROJECT_SOURCE_DIR}/tools/windows/qt.conf ${PROJECT_BINARY_DIR}/bundle-files/qt.conf
               NEWLINE_STYLE CRLF)
# The read-me in code page 932 with CR LF: Notepad and the older Japanese editors alike read that
# as Japanese, where UTF-8 without a byte-order mark is garbled by the one and a byte-order mark by
# the others.
configure_file(${PROJECT_SOURCE_DIR}/tools/windows/README.txt.in ${PROJECT_BINARY_DIR}/bundle-files/README.utf8.txt
               @ONLY NEWLINE_STYLE CRLF)
set(readme ${PROJECT_BINARY_DIR}/bundle-files/README.txt)
find_program(TAVREL_PYTHON3 NAMES python3 python)
if(TAVREL_PYTHON3)
  add_custom_command(OUTPUT ${readme}
    COMMAND ${TAVREL_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/windows/to-cp932.py
            ${PROJECT_BINARY_DIR}/bundle-files/README.utf8.txt ${readme}
    DEPENDS ${PROJECT_BINARY_DIR}/bundle-files/README.utf8.txt ${PROJECT_SOURCE_DIR}/tools/windows/to-cp932.py
    COMMENT "Writing README.txt in code page 932"
    VERBATIM)
else()
  message(WARNING "python3 not found: README.txt ships in UTF-8, which older Japanese editors garble")
  configure_file(${PROJECT_BINARY_DIR}/bundle-files/README.utf8.txt ${readme} COPYONLY)
endif()
# The licences of what the zip carries: the program's own, Qt's (qtbase is built from Debian's
# source, under the LGPL 3) and the MinGW-w64 runtime's, as the build machine's packages give them.
set(licenses
  "${PROJECT_SOURCE_DIR}/LICENSE|Tavrel.txt"
  "/usr/share/doc/libqt6core6/copyright|Qt-copyright.txt"
  "/usr/share/common-licenses/LGPL-3|LGPL-3.txt"
  "/usr/share/common-licenses/GPL-3|GPL-3.txt"
  "/usr/share/doc/gcc-mingw-w64-base/copyright|MinGW-w64-GCC-runtime-copyright.txt"
  "/usr/share/doc/mingw-w64-common/copyright|MinGW-w64-copyright.txt")
foreach(license ${licenses})
  string(REPLACE "|" ";" license "${license}")
  list(GET license 0 from)
  list(GET license 1 name)
  if(EXISTS "${from}")
    configure_file("${from}" ${PROJECT_BINARY_DIR}/bundle-files/licenses/${name} COPYONLY)
    bundle_copy(${PROJECT_BINARY_DIR}/bundle-files/licenses/${name} licenses)
  else()
    message(WARNING "${from} not found: the zip ships without it")
  endif()
endforeach()
bundle_copy(${PROJECT_BINARY_DIR}/bundle-files/qt.conf .)
bundle_copy(${readme} .)

add_custom_target(tavrel_bundle ALL ${commands}
  DEPENDS tavrel tavrel-tags ${readme}
  COMMENT "Laying out the program for Windows in ${TAVREL_BUNDLE_DIR}"
  VERBATIM)
