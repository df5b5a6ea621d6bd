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
