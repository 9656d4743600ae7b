# Cross-building for Windows x86_64 with Debian's MinGW-w64 g++ (posix threads) against
# the Qt tree for Windows that scripts/windows.sh unpacks (ZR58_QT_MINGW, by default
# build-windows/qt6-mingw beside the sources). moc, rcc and uic run from the host's Qt.
# Tests run under Wine: ctest starts each .exe through `wine`.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{ZR58_QT_MINGW})
  set(zr58_qt_mingw "$ENV{ZR58_QT_MINGW}")
else()
  get_filename_component(zr58_qt_mingw "${CMAKE_CURRENT_LIST_DIR}/../build-windows/qt6-mingw"
                         ABSOLUTE)
endif()
if(NOT EXISTS "${zr58_qt_mingw}/lib/cmake/Qt6/qt.toolchain.cmake")
  message(FATAL_ERROR "No Qt for Windows in ${zr58_qt_mingw}: run scripts/windows.sh")
endif()
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools run during the build")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's packages")
set(CMAKE_CROSSCOMPILING_EMULATOR wine CACHE STRING "Runs the built programs and tests")
include("${zr58_qt_mingw}/lib/cmake/Qt6/qt.toolchain.cmake")
