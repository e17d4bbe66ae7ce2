# SPDX-License-Identifier: GPL-3.0-or-later
# Shared build settings for every target of the project.

# The definitions that every target of the project compiles with.
set(VELL_DEFINITIONS
  QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER QT_NO_FOREACH QT_NO_URL_CAST_FROM_STRING)

# Warnings and definitions of every target, the precompiled header's own included.
function(vell_compile_flags target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -pedantic -Wnon-virtual-dtor -Woverloaded-virtual
    -Werror=return-type)
  # g++ 12 reports zero-as-null inside the code it generates for every coroutine, so the check
  # only runs where it can be trusted.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wzero-as-null-pointer-constant)
  endif()
  if(VELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE ${VELL_DEFINITIONS})
endfunction()

function(vell_target_defaults target)
  vell_compile_flags(${target})
  if(VELL_PCH)
    target_precompile_headers(${target} REUSE_FROM vell_pch)
    # AUTOMOC's file is empty in four targets of five (the moc output is included by the
    # sources), and loading the header (~2 s) costs more there than it saves in the others.
    get_target_property(bindir ${target} BINARY_DIR)
    set_source_files_properties(${bindir}/${target}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # ccache preprocesses a file to look it up; the header then stays precompiled, so the
    # file's own include paths need not reach everything in it.
    if(VELL_CCACHE)
      target_compile_options(${target} PRIVATE -fpch-preprocess)
    endif()
  endif()
endfunction()

# VELL_PCH: one precompiled header of the Qt, QCoro, JSON and standard headers that most files
# include, made once and used by every target. gcc uses it only where the macros it was made
# with are defined alike and where none of the file's own macros occur in it (-Winvalid-pch, an
# error here): so it is made with the project's definitions and QtCore's only, and holds no
# QtTest or QtHttpServer headers, which test per-target macros (QT_TESTCASE_*, QT_*_LIB).
# Loading it costs ~2 s per file (it is 270 MB), and most of a file's time goes to template
# instantiation and code, not to reading headers: hence off by default.
if(VELL_PCH AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "VELL_PCH is made for gcc")
endif()
if(VELL_PCH)
  add_library(vell_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  set_target_properties(vell_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(vell_pch PRIVATE Qt6::Core)
  # Headers of the other modules without their QT_*_LIB definitions.
  foreach(lib IN ITEMS Qt6::Gui Qt6::Widgets Qt6::Qml Qt6::Quick Qt6::Network Qt6::DBus QCoro6::Core
                       QCoro6::Network nlohmann_json::nlohmann_json)
    target_include_directories(vell_pch SYSTEM PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  vell_compile_flags(vell_pch)
  target_precompile_headers(vell_pch PRIVATE
    <algorithm> <cmath> <functional> <memory> <optional> <string> <string_view> <vector>
    <nlohmann/json.hpp>
    <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDir>
    <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QHash> <QtCore/QList> <QtCore/QMetaType>
    <QtCore/QObject> <QtCore/QPointer> <QtCore/QProcess> <QtCore/QRegularExpression> <QtCore/QSet>
    <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir> <QtCore/QThread> <QtCore/QTimer>
    <QtCore/QUrl> <QtCore/QVariant>
    <QtGui/QColor> <QtGui/QFont> <QtGui/QGuiApplication> <QtGui/QPainter> <QtGui/QWindow>
    <QtWidgets/QApplication>
    <QtQml/QQmlComponent> <QtQml/QQmlEngine>
    <QtQuick/QQuickItem> <QtQuick/QQuickWindow>
    <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkReply>
    <QtDBus/QDBusConnection> <QtDBus/QDBusMessage>
    <QCoro/QCoroTask> <QCoro/QCoroNetworkReply>)
endif()

# vell_add_library(name SOURCES ... LIBS ...)
function(vell_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  vell_target_defaults(${name})
endfunction()

# vell_add_test(name SOURCES ... LIBS ... [ENV k=v ...] [WRAPPER cmd...] [TIMEOUT s] [LABELS ...])
# Qt Test executables, one per area; WRAPPER runs the test inside e.g. an Xvfb or D-Bus session.
function(vell_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV;WRAPPER;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  # The tree's paths only where a test reads them: they differ between clones, and a file
  # compiled with them cannot reuse another clone's cached object.
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    file(STRINGS ${source} uses REGEX "VELL_(SOURCE|BINARY)_DIR" LIMIT_COUNT 1)
    if(uses)
      target_compile_definitions(${name} PRIVATE
        VELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
      break()
    endif()
  endforeach()
  vell_target_defaults(${name})
  add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FORCE_STDERR_LOGGING=1;${ARG_ENV}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
