# engine_window: the SDL window with its GL 3.3 core context, and an offscreen GL context (EGL
# surfaceless on Mesa) for machines without a display. SDL and EGL headers stay in the .cpp files.
tt_library(engine_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/GLContext.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Window.cpp
  PUBLIC_LIBS engine_core
  PRIVATE_LIBS SDL2::SDL2 PkgConfig::EPOXY PkgConfig::EGL)
