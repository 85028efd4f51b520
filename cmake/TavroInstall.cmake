# cmake --install BUILD --prefix PREFIX: the two programs in PREFIX/bin, the
# report projects in PREFIX/share/tavro/reports (where an installed TavroWeb
# finds them, platform/fs programDataFolder) and the desktop entry in
# PREFIX/share/applications, so that the program appears in the desktop's menu.
# The menus' and tool bars' icons come from the icon theme (the package
# tango-icon-theme); the entry shows the main window's icon by its standard name.
if(TARGET TavroWeb)
  install(TARGETS TavroWeb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET Update)
  install(TARGETS Update RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/reports/ DESTINATION ${TAVRO_INSTALL_DATADIR}/reports
        FILES_MATCHING PATTERN "*.rav")

# The entry names the installed program by its full path, known only when the
# install runs (--prefix may differ from the configured prefix).
if(TARGET TavroWeb)
  set(TAVRO_DESKTOP_ENTRY com.korvena.Tavro.desktop)
  install(CODE "
    set(bindir [[${CMAKE_INSTALL_BINDIR}]])
    cmake_path(ABSOLUTE_PATH bindir BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE OUTPUT_VARIABLE TAVRO_BINDIR)
    set(TAVRO_EXEC \"\${TAVRO_BINDIR}/TavroWeb\")
    configure_file([[${PROJECT_SOURCE_DIR}/desktop/${TAVRO_DESKTOP_ENTRY}.in]]
                   [[${CMAKE_BINARY_DIR}/desktop/${TAVRO_DESKTOP_ENTRY}]] @ONLY)
    set(appdir [[${CMAKE_INSTALL_DATADIR}/applications]])
    cmake_path(ABSOLUTE_PATH appdir BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE)
    file(INSTALL DESTINATION \"\${appdir}\" TYPE FILE FILES [[${CMAKE_BINARY_DIR}/desktop/${TAVRO_DESKTOP_ENTRY}]])
  ")
endif()
