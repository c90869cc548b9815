# The tray icon: the component, its image list and the notification-icon layer.
list(APPEND KX_COMMON_WIDGETS_HEADERS kxTrayIcon.h kxNotifyIcon.h kxImageList.h)
list(APPEND KX_COMMON_WIDGETS_SOURCES kxTrayIcon.cpp kxNotifyIcon.cpp)
