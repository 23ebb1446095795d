# Qt shell of the application: main window, help popup, event translation, paint pacing,
# start-up object, and the Qt side of the platform layer (event pump, channels, program
# directory).
target_sources(kvor_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EventTranslator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FramePacer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HelpPopup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinkBar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowCharts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowChartView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainWindowExport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StablePaletteStyle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/QtChannelHost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/QtEventPump.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/QtForm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/QtProgramDir.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/QtSerialChannel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/QtTcpChannel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/QtTerminationNotifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/QtWidgetValues.cpp)
