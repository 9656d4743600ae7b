# The Windows build's tests: those that need no pseudo-terminal (the simulated taximeter
# runs on Linux; the end-to-end runs of the Windows programs against it are in
# scripts/windows.sh). POSIX file permissions (tst_filepermissions) have no Windows
# counterpart.
zr58_add_tests(core
  TESTS
    tst_firmware
    tst_numbertext
    tst_passwordcode
    tst_settingsblock
    tst_settingsfile
    tst_validators
  LIBS zr58_core)
zr58_add_tests(storage
  TESTS
    tst_preferencesfile
    tst_recentfiles
    tst_settingsfileio
    tst_settingshistory
    tst_serviceledger
    tst_databaseaddress
  LIBS zr58_storage)
zr58_add_tests(link
  TESTS
    tst_cablefinder
    tst_linkstatemachine
    tst_periodkeepingtimer
    tst_simmemory
  LIBS zr58_link zr58_sim)
zr58_add_tests(form
  TESTS
    tst_blockfields
    tst_formgating
    tst_resolution
    tst_settingsbuilder
    tst_settingscomparison
    tst_settingseditor
    tst_settingslisting
    tst_settingsview
    tst_tariffrules
    tst_travelpoints
  FIXTURES editor_fixture.cpp editor_fixture.h
  LIBS zr58_form zr58_sim)
zr58_add_tests(ui
  TESTS
    tst_dialogs
    tst_formwidgets
    tst_mainwindow
    tst_preferences
    tst_settingsfiles
    tst_travelpointdialog
  FIXTURES window_fixture.cpp window_fixture.h
  LIBS zr58_form_fixtures zr58_ui zr58_sim Qt6::Widgets)
zr58_add_tests(app
  TESTS
    tst_commandline
  LIBS zr58_commandline)
zr58_add_tests(ctl
  TESTS
    tst_ctlcommandline
  LIBS zr58_ctl)

# The stand-in D2XX library as Windows names it, in a folder of its own so that only the
# runs that put it on the DLL search path find it.
add_library(fake_ftd2xx SHARED link/fake_ftd2xx.c)
set_target_properties(fake_ftd2xx PROPERTIES PREFIX "" OUTPUT_NAME ftd2xx
                                             RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/d2xx)
target_compile_definitions(tst_cablefinder PRIVATE FAKE_FTD2XX_PATH="$<TARGET_FILE:fake_ftd2xx>")
add_dependencies(tst_cablefinder fake_ftd2xx)

target_compile_definitions(tst_commandline PRIVATE ZR58_CONFIG_PATH="$<TARGET_FILE:zr58-config>"
                                                   ZR58_VERSION="${PROJECT_VERSION}")
add_dependencies(tst_commandline zr58-config)

# Wine 8.0 never posts WaitCommEvent's completion to an I/O completion port, where
# QSerialPort waits for it: the stand-in library and the launcher that loads it into a
# program let the Windows programs exchange bytes with zr58-sim under Wine
# (tests/windows/exchange.sh). Neither is installed.
add_library(serial_event_bridge SHARED windows/serial_event_bridge.c)
set_target_properties(serial_event_bridge PROPERTIES PREFIX "" AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY
                                                               ${CMAKE_BINARY_DIR}/serialbridge)
target_link_libraries(serial_event_bridge PRIVATE psapi)
add_executable(with-serial-bridge windows/with_serial_bridge.c)
set_target_properties(with-serial-bridge PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY
                                                    ${CMAKE_BINARY_DIR}/serialbridge)
add_dependencies(with-serial-bridge serial_event_bridge)
