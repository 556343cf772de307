# `cmake --install`: the engine as a library with its headers and a CMake package
# (find_package(zipengine) then link zipengine::zipengine), and the command-line tool.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS platform zipengine EXPORT zipengineTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY platform/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/platform
    FILES_MATCHING PATTERN "*.h" PATTERN "testing" EXCLUDE PATTERN "qt" EXCLUDE)
install(DIRECTORY zipengine/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zipengine FILES_MATCHING PATTERN "*.h")
install(EXPORT zipengineTargets NAMESPACE zipengine:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zipengine)

configure_package_config_file(cmake/zipengineConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/zipengineConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zipengine)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zipengineConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zipengineConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zipengineConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zipengine)

install(TARGETS zipengine_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The utility, with its icon and a desktop entry so that it starts from the desktop's menu.
install(TARGETS tallyport-zipper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES app/tallyport-zipper.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES app/tallyport-zipper.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES app/tallyport-zipper.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
