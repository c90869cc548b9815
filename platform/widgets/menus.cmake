# The Qt Widgets binding of the platform's menu model.
list(APPEND KX_PLATFORM_WIDGETS_HEADERS kxMenuBinding.h)
list(APPEND KX_PLATFORM_WIDGETS_SOURCES kxMenuBinding.cpp)
