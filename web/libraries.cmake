# The browser build's libraries: built for wasm from Debian's source packages by
# scripts/web-deps.sh into TESSALY_WEB_DEPS, and given the target names the desktop build uses.
set(TESSALY_WEB_DEPS "" CACHE PATH "Folder of the wasm libraries (scripts/web-deps.sh prints it)")
if(NOT EXISTS "${TESSALY_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "TESSALY_WEB_DEPS=\"${TESSALY_WEB_DEPS}\" holds no wasm libraries; run scripts/web")
endif()
set(_lib "${TESSALY_WEB_DEPS}/lib")

# Header-only libraries come from the machine's Debian packages, alone in a folder of their own so
# that no other host header is seen by the wasm compiler.
set(_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${_headers}")
foreach(dir nlohmann fmt)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} is missing (Debian packages nlohmann-json3-dev, libfmt-dev)")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${_headers}/${dir}" SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${_headers}")

add_library(box2d::box2d STATIC IMPORTED)
set_target_properties(box2d::box2d PROPERTIES IMPORTED_LOCATION "${_lib}/libbox2d.a")
target_include_directories(box2d::box2d SYSTEM INTERFACE "${TESSALY_WEB_DEPS}/include")

add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION "${_lib}/libsqlite3.a")
target_include_directories(SQLite::SQLite3 SYSTEM INTERFACE "${TESSALY_WEB_DEPS}/include")

# One thread: nothing to link.
add_library(Threads::Threads INTERFACE IMPORTED)

# SDL2 with its text and picture libraries and what they build on, in link order.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 SYSTEM INTERFACE "${TESSALY_WEB_DEPS}/include"
                           "${TESSALY_WEB_DEPS}/include/SDL2")
target_link_libraries(PkgConfig::SDL2 INTERFACE "${_lib}/libSDL2_ttf.a" "${_lib}/libSDL2_image.a"
                      "${_lib}/libharfbuzz.a" "${_lib}/libfreetype.a" "${_lib}/libz.a" "${_lib}/libSDL2.a")

# ICU for the text check, with its data in a file the page carries (preloaded at /icu).
add_library(PkgConfig::ICU INTERFACE IMPORTED)
target_include_directories(PkgConfig::ICU SYSTEM INTERFACE "${TESSALY_WEB_DEPS}/include")
target_link_libraries(PkgConfig::ICU INTERFACE "${_lib}/libicui18n.a" "${_lib}/libicuuc.a" "${_lib}/libicudata.a")
file(GLOB TESSALY_WEB_ICU_DATA "${TESSALY_WEB_DEPS}/share/icu/icudt*.dat")
if(NOT TESSALY_WEB_ICU_DATA)
  message(FATAL_ERROR "${TESSALY_WEB_DEPS} has no ICU data file; run scripts/web")
endif()
