# Units that cannot share a unity-build unit with their neighbours, because they
# define a helper or constant of the same name as another unit of their target.
# CI builds with CMAKE_UNITY_BUILD (scripts/test.sh); a new clash shows there as
# a redefinition error, and the unit is listed here.
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/src/capture/quick_find_panel.cpp
  ${CMAKE_SOURCE_DIR}/src/inspector/editor_view.cpp
  ${CMAKE_SOURCE_DIR}/src/maintenance/settings_view.cpp
  ${CMAKE_SOURCE_DIR}/src/maintenance/duplicates_sheet.cpp
  DIRECTORY ${CMAKE_SOURCE_DIR}/src
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/tests/store/store_background_scan_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/maintenance/maintenance_sheets_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/inspector_x11/preview_x11_test.cpp
  DIRECTORY ${CMAKE_SOURCE_DIR}/tests
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
