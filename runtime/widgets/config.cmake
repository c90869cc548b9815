# The configuration panel, the registration dialog, their pictures and the load monitor.
find_package(Qt6 REQUIRED COMPONENTS Svg)
list(APPEND KX_RUNTIME_WIDGETS_HEADERS
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgPanel.h
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgForm.h
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgGlyphs.h
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginLoadMonitor.h)
list(APPEND KX_RUNTIME_WIDGETS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgPanelList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgPanelSave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgGlyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kxPluginLoadMonitor.cpp)
list(APPEND KX_RUNTIME_WIDGETS_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/kxPluginCfgGlyphs.qrc)
list(APPEND KX_RUNTIME_WIDGETS_LIBS Qt6::Svg)
