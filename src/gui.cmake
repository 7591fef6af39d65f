# The window: library padwright_gui and the program padwright, with its support files beside it.

find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(padwright_gui STATIC
    gui/CommandLine.cpp
    gui/MainWindow.cpp
    gui/MainWindowLayout.cpp
    gui/Desktop.cpp
    gui/LayoutOptionsForm.cpp
    gui/QtDialogs.cpp
    gui/QtSettings.cpp
)
set_target_properties(padwright_gui PROPERTIES AUTOMOC ON)
target_link_libraries(padwright_gui PUBLIC padwright_batch padwright_filelist padwright_samples Qt6::Widgets)

set(PADWRIGHT_RESOURCES ${CMAKE_SOURCE_DIR}/resources)
qt_add_resources(padwright_gui padwright_images
    PREFIX /padwright
    BASE ${PADWRIGHT_RESOURCES}
    FILES ${PADWRIGHT_RESOURCES}/padwright.png
)

add_executable(padwright gui/main.cpp)
target_link_libraries(padwright PRIVATE padwright_gui)

# The pointer images and the skin are read from the program's folder at run time.
set(PADWRIGHT_SUPPORT_FILES HAND-M.CUR drag.ico x/o.cjs)
set(PADWRIGHT_SUPPORT_OUTPUTS)
foreach(file IN LISTS PADWRIGHT_SUPPORT_FILES)
    set(output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${file})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PADWRIGHT_RESOURCES}/${file} ${output}
        DEPENDS ${PADWRIGHT_RESOURCES}/${file}
        COMMENT "Copying ${file} beside the program"
        VERBATIM)
    list(APPEND PADWRIGHT_SUPPORT_OUTPUTS ${output})
endforeach()
add_custom_target(padwright_support_files ALL DEPENDS ${PADWRIGHT_SUPPORT_OUTPUTS})
add_dependencies(padwright padwright_support_files)

# Installed: the program, its support files in share/padwright (same layout as beside it), the
# desktop entry, the AppStream data, the icon in every size and the manual.
install(TARGETS padwright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PADWRIGHT_RESOURCES}/HAND-M.CUR ${PADWRIGHT_RESOURCES}/drag.ico
    DESTINATION ${PADWRIGHT_INSTALL_SHAREDIR})
install(FILES ${PADWRIGHT_RESOURCES}/x/o.cjs DESTINATION ${PADWRIGHT_INSTALL_SHAREDIR}/x)
install(FILES ${PADWRIGHT_RESOURCES}/linux/io.kelvrane.Padwright.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PADWRIGHT_RESOURCES}/linux/io.kelvrane.Padwright.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PADWRIGHT_RESOURCES}/icons/io.kelvrane.Padwright.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PADWRIGHT_RESOURCES}/icons/${size}/io.kelvrane.Padwright.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/man/padwright.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
