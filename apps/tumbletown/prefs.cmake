# The `prefs` subcommand's logic, kept apart from main.cpp so tests can link it.
# Included from this folder's CMakeLists.txt (and from tests/store when configured without it).
include_guard(GLOBAL)
tt_library(tumbletown_prefs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrefsCommand.cpp
  PUBLIC_LIBS engine_store engine_platform
  PRIVATE_LIBS nlohmann_json::nlohmann_json)
