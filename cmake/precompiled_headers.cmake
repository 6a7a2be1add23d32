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

function(lumbrix_precompile target)
  get_target_property(_links ${target} LINK_LIBRARIES)
  set(_headers ${LUMBRIX_PCH_CORE})
  foreach(_lib IN LISTS _links)
    if(_lib IN_LIST _lumbrix_widget_links)
      list(APPEND _headers ${LUMBRIX_PCH_WIDGETS})
      break()
    endif()
  endforeach()
  foreach(_lib IN LISTS _links)
    if(_lib MATCHES "^(GTest::|lumbrix_test_support)")
      list(APPEND _headers ${LUMBRIX_PCH_TESTS})
      break()
    endif()
  endforeach()
  target_precompile_headers(${target} PRIVATE ${_headers})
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
