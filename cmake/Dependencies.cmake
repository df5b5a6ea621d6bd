# Every third-party library, found once here. Targets that need one link the imported target;
# heavy headers (JSON, Bullet, SDL, GL) stay out of widely included headers.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
if(TT_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
# The room directory that several servers share (tumbletown-server --redis).
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
# The room server's HTTP endpoints (health, metrics, config).
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Physics, navigation
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(lib Recast Detour DetourCrowd)
  find_library(${lib}_LIBRARY ${lib} REQUIRED)
endforeach()
add_library(tt_recast INTERFACE)
target_include_directories(tt_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(tt_recast INTERFACE ${DetourCrowd_LIBRARY} ${Detour_LIBRARY} ${Recast_LIBRARY})

# Window, GL, images, fonts, web
find_package(SDL2 CONFIG REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
find_package(CURL REQUIRED)
