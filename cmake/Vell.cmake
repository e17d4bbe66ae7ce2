# SPDX-License-Identifier: GPL-3.0-or-later
# Shared build settings for every target of the project.

function(vell_target_defaults target)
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
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER QT_NO_FOREACH
    QT_NO_URL_CAST_FROM_STRING)
endfunction()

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
  target_compile_definitions(${name} PRIVATE
    VELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELL_BINARY_DIR="${PROJECT_BINARY_DIR}")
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
