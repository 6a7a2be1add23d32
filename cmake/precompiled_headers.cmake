# Precompiled headers: nearly every unit includes a large part of Qt and of the
# standard library, and parsing them again for each of several hundred units
# was most of the build's time. Each target gets one precompiled header made of
# what its units include most; a target that cannot see Qt Widgets gets the
# Core/Gui set only.

set(LUMBRIX_PCH_CORE
  <algorithm> <atomic> <cmath> <cstring> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash> <QImage>
  <QList> <QObject> <QPointer> <QSet> <QStandardPaths> <QString> <QStringList> <QThreadPool>
  <QTimer> <QUrl> <QVariant>)
set(LUMBRIX_PCH_WIDGETS
  <QApplication> <QBoxLayout> <QEvent> <QFont> <QKeyEvent> <QLabel> <QMenu> <QPainter>
  <QPushButton> <QScrollBar> <QWidget>)
set(LUMBRIX_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

# Targets whose units see Qt Widgets, directly or through a view library.
set(_lumbrix_widget_links Qt6::Widgets lumbrix_gallery lumbrix_window lumbrix_app lumbrix_capture
  lumbrix_inspector lumbrix_maintenance lumbrix_test_support_widgets lumbrix_screencapture_parts)

# One precompiled header per set of headers, shared by every target that needs
# the same set: each one is a few hundred megabytes, and one per target filled
# the disk of a build machine once both builds were there. Each set is built by
# a target of its own that links only what every user of the set links: GCC
# refuses a precompiled header made with a macro its user does not define.
function(_lumbrix_pch_owner set headers out)
  set(_owner lumbrix_pch_${set})
  if(NOT TARGET ${_owner})
    set(_source ${CMAKE_BINARY_DIR}/lumbrix_pch_owner.cpp)
    if(NOT EXISTS ${_source})
      file(WRITE ${_source} "// Only builds the shared precompiled headers.\n")
    endif()
    add_library(${_owner} OBJECT ${_source})
    if(set MATCHES "^widgets")
      target_link_libraries(${_owner} PRIVATE Qt6::Widgets)
    else()
      target_link_libraries(${_owner} PRIVATE Qt6::Core Qt6::Gui)
    endif()
    if(set MATCHES "_tests$")
      find_package(GTest REQUIRED)
      target_link_libraries(${_owner} PRIVATE GTest::gtest GTest::gmock)
    endif()
    target_precompile_headers(${_owner} PRIVATE ${headers})
  endif()
  set(${out} ${_owner} PARENT_SCOPE)
endfunction()

function(lumbrix_precompile target)
  get_target_property(_links ${target} LINK_LIBRARIES)
  set(_headers ${LUMBRIX_PCH_CORE})
  set(_set core)
  foreach(_lib IN LISTS _links)
    if(_lib IN_LIST _lumbrix_widget_links)
      list(APPEND _headers ${LUMBRIX_PCH_WIDGETS})
      set(_set widgets)
      break()
    endif()
  endforeach()
  foreach(_lib IN LISTS _links)
    if(_lib MATCHES "^(GTest::|lumbrix_test_support)")
      list(APPEND _headers ${LUMBRIX_PCH_TESTS})
      string(APPEND _set _tests)
      break()
    endif()
  endforeach()
  _lumbrix_pch_owner(${_set} "${_headers}" _owner)
  target_precompile_headers(${target} REUSE_FROM ${_owner})
endfunction()

# Every library and program defined in the given folders.
function(lumbrix_precompile_folder dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY" OR _type STREQUAL "EXECUTABLE")
      lumbrix_precompile(${_target})
    endif()
  endforeach()
endfunction()
