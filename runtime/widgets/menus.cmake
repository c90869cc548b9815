# Plugin menu items in menu bars made with Qt alone.
list(APPEND KX_RUNTIME_WIDGETS_HEADERS kxQtMenuLink.h)
list(APPEND KX_RUNTIME_WIDGETS_SOURCES kxQtMenuLink.cpp)
