# Tests of the window, on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_executable(padwright_gui_tests
    gui/GuiTestMain.cpp
    gui/MainWindowTest.cpp
    gui/QtDialogsTest.cpp
    gui/SettingsTest.cpp
    gui/StartConvertingTest.cpp
    gui/FileListViewTest.cpp
    gui/AddFolderButtonTest.cpp
    gui/DropTest.cpp
    gui/SampleFilesTest.cpp
    gui/CommandLineTest.cpp
    gui/LayoutOptionsDialogTest.cpp
    fakes/ScriptedDialogs.cpp
    fakes/MemorySettings.cpp
)
target_include_directories(padwright_gui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(padwright_gui_tests PRIVATE padwright_gui Qt6::Test GTest::gtest)
target_compile_definitions(padwright_gui_tests PRIVATE
    PADWRIGHT_SKIN_FILE="${CMAKE_SOURCE_DIR}/resources/x/o.cjs"
    PADWRIGHT_PROGRAM_PATH="$<TARGET_FILE:padwright>"
    PADWRIGHT_CLI_PATH="$<TARGET_FILE:padwright-cli>")
# The tests start the window from the program's folder, where its support files are.
add_dependencies(padwright_gui_tests padwright_support_files)
# A run of the window is compared with the command line's output.
add_dependencies(padwright_gui_tests padwright-cli)
# The program itself answers --help and --version without a display.
add_dependencies(padwright_gui_tests padwright)
gtest_discover_tests(padwright_gui_tests DISCOVERY_TIMEOUT 60)
