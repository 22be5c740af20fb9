#!/usr/bin/env bash
# Builds the libraries the browser build links (zlib, FreeType, HarfBuzz, SDL2, SDL2_ttf, SDL2_image,
# Box2D, SQLite, ICU) for WebAssembly from Debian's own source packages, so the browser runs the same
# library versions as the desktop build.
#
#   scripts/web-deps.sh            prints the folder of the built libraries (builds them if needed)
#
# The result is cached in $TESSALY_WEB_CACHE (default ~/.cache/tessaly/web-deps) under a key made of
# the compiler's version, every source package's version and this script, so a second run, or CI on
# the same machine, reuses it and a new package version or recipe builds afresh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${TESSALY_WEB_CACHE:-$HOME/.cache/tessaly/web-deps}"
jobs="${TESSALY_WEB_JOBS:-$(nproc)}"
packages=(zlib freetype harfbuzz libsdl2 libsdl2-ttf libsdl2-image box2d sqlite3 icu)
export NODE_PATH=/usr/share/nodejs  # emcc's optimiser needs acorn from Debian's node modules

log() { echo "web-deps: $*" >&2; }
mkdir -p "$cache"

# A source list of our own, next to the system's: the system's apt configuration is left as it is.
# Its first entry is the main archive (the security archive serves no source packages).
srclist="$cache/deb-src.sources"
awk 'NF==0{exit} {print}' /etc/apt/sources.list.d/debian.sources | sed -e 's/^Types:.*/Types: deb-src/' >"$srclist.new"
mv "$srclist.new" "$srclist"
apt_opts=(-o "Dir::Etc::sourcelist=$srclist" -o "Dir::Etc::sourceparts=-" -o "APT::Get::List-Cleanup=0")

source_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null |
    awk -v p="$1" '$1=="Package:"{cur=$2} $1=="Version:" && cur==p {print $2}' | sort -V | tail -n 1
}

versions=""
for p in "${packages[@]}"; do
  v="$(source_version "$p")"
  if [ -z "$v" ]; then
    log "reading Debian's source package lists"
    # Another apt run may hold the lists for a while.
    for try in 1 2 3 4 5 6; do
      apt-get "${apt_opts[@]}" update -qq >&2 && break
      [ "$try" -lt 6 ] || exit 1
      sleep 10
    done
    v="$(source_version "$p")"
  fi
  [ -n "$v" ] || { log "no source package $p in $srclist"; exit 1; }
  versions+="$p=$v "
done
# sed reads to the end: emcc fails on a pipe closed early (head), and pipefail would stop here.
compiler="$(emcc --version | sed -n 1p)"
# SDL2's build settings are kept in the repository for the version they were made for (web/sdl2-*),
# so they are part of the recipe too.
sdl2_version="$(echo "$versions" | tr ' ' '\n' | sed -n 's/^libsdl2=\([0-9]*:\)\{0,1\}\([0-9.]*\).*/\2/p')"
sdl2_kept="$root/web/sdl2-$sdl2_version"
recipe=("${BASH_SOURCE[0]}")
[ -d "$sdl2_kept" ] && recipe+=("$sdl2_kept/SDL_config.h" "$sdl2_kept/sources.txt")
key="$(printf '%s\n%s\n' "$compiler" "$versions" | cat - "${recipe[@]}" | sha256sum | cut -c1-16)"
prefix="$cache/$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

log "building for wasm into $prefix ($versions)"
work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work/src" "$prefix"
(cd "$work/src" && for p in "${packages[@]}"; do
  apt-get "${apt_opts[@]}" source --download-only -qq "$p=$(source_version "$p")" >&2
done)
for dsc in "$work"/src/*.dsc; do
  (cd "$work/src" && dpkg-source --no-check -x "$dsc" >/dev/null)
done
srcdir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | head -n 1; }

# Every step logs to a file of its own and is shown only when it fails.
step() {
  local name=$1
  shift
  local t0=$SECONDS
  if ! "$@" >"$work/$name.log" 2>&1; then
    log "$name failed:"
    tail -n 30 "$work/$name.log" >&2
    exit 1
  fi
  log "$name: $((SECONDS - t0)) s"
}
flags="-O2"
cm=(-G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_PREFIX=$prefix" "-DCMAKE_FIND_ROOT_PATH=$prefix"
    "-DCMAKE_PREFIX_PATH=$prefix" "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" -DBUILD_SHARED_LIBS=OFF)
cmake_lib() {
  local name=$1 src=$2
  shift 2
  rm -rf "$work/b-$name"
  emcmake cmake -S "$src" -B "$work/b-$name" "${cm[@]}" "$@" && ninja -C "$work/b-$name" -j "$jobs" install
}

# ICU: a cross build needs a build for this machine beside it, of which only icupkg is run here (to
# trim the data), so that build stops at icupkg and skips optimising. The browser gets the two
# libraries, the stub data library and a data file with only what the text check uses
# (normalisation, IDNA, look-alikes), about 200 kB instead of 30 MB, cut from the prebuilt full one.
icu_build() {
  local src
  src="$(srcdir icu)/source"
  mkdir -p "$work/icu-host" "$work/icu-wasm"
  local common=(--enable-static --disable-shared --disable-tests --disable-samples --disable-extras --disable-icuio
                --disable-layoutex)
  (cd "$work/icu-host" && CFLAGS=-O0 CXXFLAGS=-O0 "$src/configure" "${common[@]}" &&
     make config/icucross.mk config/icucross.inc && mkdir -p lib bin &&
     for d in stubdata common i18n tools/toolutil tools/icupkg; do make -j "$jobs" -C "$d" || exit 1; done)
  (cd "$work/icu-wasm" && CFLAGS="$flags" CXXFLAGS="$flags" emconfigure "$src/configure" --host=wasm32-unknown-linux \
     "--prefix=$prefix" "${common[@]}" --disable-tools --with-data-packaging=archive "--with-cross-build=$work/icu-host" &&
     mkdir -p lib bin &&
     for d in stubdata common i18n; do { emmake make -j "$jobs" -C "$d" && make -C "$d" install; } || exit 1; done)
  local full
  full="$(ls "$src"/data/in/icudt*l.dat)"
  local icupkg=(env "LD_LIBRARY_PATH=$work/icu-host/lib" "$work/icu-host/bin/icupkg")
  "${icupkg[@]}" -l "$full" >"$work/icu-all.txt"
  printf '%s\n' nfkc.nrm nfkc_cf.nrm uts46.nrm confusables.cfu >"$work/icu-keep.txt"
  grep -v -x -F -f "$work/icu-keep.txt" "$work/icu-all.txt" >"$work/icu-drop.txt"
  mkdir -p "$prefix/share/icu"
  "${icupkg[@]}" -r "$work/icu-drop.txt" "$full" "$prefix/share/icu/$(basename "$full")"
}
# ICU is the longest step and needs none of the others, and a good part of it (its two configure
# scripts) runs on one core: it builds in the background beside all the rest.
step icu icu_build &
icu_pid=$!
# Debian's zlib tarball leaves out a Windows resource file its CMake build names, so: ./configure.
zlib_build() {
  cp -a "$(srcdir zlib)" "$work/zlib"
  cd "$work/zlib"
  CFLAGS="$flags" emconfigure ./configure --static "--prefix=$prefix"
  emmake make -j "$jobs" libz.a
  make install
}
step zlib zlib_build
# SDL2's own configure step is hundreds of compiler checks run one after another (five to eight
# minutes on one core), and its answers for this compiler never change. So they are kept in
# web/sdl2-VERSION: the SDL_config.h that configure wrote and the list of sources it compiled
# (without SDL2main, which the game does not link), both from one run with the options below. The
# library is compiled from them with the flags SDL's build used, and SDL2_ttf and SDL2_image find it
# through the small SDL2Config.cmake written here. A Debian SDL2 of another version has no kept
# folder and goes through SDL's own build, in the background beside the other libraries; a kept
# folder for it is that build's include-config-release/SDL_config.h and the SDL2-static sources of
# its compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS), relative to SDL's source folder.
# One thread: the page needs no cross-origin isolation, and every library stays as it is.
sdl2_direct() {
  local src inc="$prefix/include/SDL2" obj="$work/sdl2-obj" v="$sdl2_version"
  src="$(srcdir libsdl2)"
  mkdir -p "$inc" "$obj" "$prefix/lib/cmake/SDL2" "$prefix/lib/pkgconfig"
  find "$src/include" -maxdepth 1 -name '*.h' ! -name 'SDL_config*.h' -exec cp {} "$inc/" \; || return 1
  cp "$sdl2_kept/SDL_config.h" "$inc/" || return 1
  # CMake's release flags (-O3 -DNDEBUG) come after ours, as in SDL's build.
  local cflags="-DSDL_STATIC_LIB -DUSING_GENERATED_CONFIG_H -I$inc $flags -idirafter $src/src/video/khronos -Wall"
  cflags+=" -fno-strict-aliasing -Wdeclaration-after-statement -fvisibility=hidden -Wshadow"
  cflags+=" -DSDL_BUILD_MAJOR_VERSION=${v%%.*} -DSDL_BUILD_MINOR_VERSION=$(echo "$v" | cut -d. -f2)"
  cflags+=" -DSDL_BUILD_MICRO_VERSION=${v##*.} -O3 -DNDEBUG -Wno-warn-absolute-paths"
  local objs=()
  {
    printf 'rule cc\n  command = emcc %s -c $in -o $out\n  description = $in\n' "$cflags"
    while read -r f; do
      [ -n "$f" ] || continue
      objs+=("$obj/${f//\//_}.o")
      printf 'build %s: cc %s\n' "${objs[-1]}" "$src/$f"
    done <"$sdl2_kept/sources.txt"
  } >"$work/sdl2.ninja"
  # A step's function runs as a condition, where set -e does not hold: each failure is returned.
  ninja -f "$work/sdl2.ninja" -j "$jobs" || return 1
  emar rcs "$prefix/lib/libSDL2.a" "${objs[@]}" || return 1
  cat >"$prefix/lib/cmake/SDL2/SDL2Config.cmake" <<CONFIG
# The static SDL2 for wasm, compiled by scripts/web-deps.sh without SDL's own build files.
get_filename_component(_sdl2_prefix "\${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(SDL2_FOUND TRUE)
if(NOT TARGET SDL2::SDL2-static)
  add_library(SDL2::SDL2-static STATIC IMPORTED)
  set_target_properties(SDL2::SDL2-static PROPERTIES
    IMPORTED_LOCATION "\${_sdl2_prefix}/lib/libSDL2.a"
    INTERFACE_INCLUDE_DIRECTORIES "\${_sdl2_prefix}/include;\${_sdl2_prefix}/include/SDL2"
    INTERFACE_LINK_LIBRARIES "m")
endif()
if(NOT TARGET SDL2::SDL2)
  add_library(SDL2::SDL2 ALIAS SDL2::SDL2-static)
endif()
set(SDL2_SDL2-static_FOUND TRUE)
set(SDL2_PREFIX "\${_sdl2_prefix}")
set(SDL2_INCLUDE_DIR "\${_sdl2_prefix}/include/SDL2")
set(SDL2_INCLUDE_DIRS "\${_sdl2_prefix}/include;\${_sdl2_prefix}/include/SDL2")
set(SDL2_LIBDIR "\${_sdl2_prefix}/lib")
set(SDL2_LIBRARIES SDL2::SDL2)
set(SDL2_STATIC_LIBRARIES SDL2::SDL2-static)
CONFIG
  cat >"$prefix/lib/cmake/SDL2/SDL2ConfigVersion.cmake" <<CONFIG
set(PACKAGE_VERSION "$v")
if(PACKAGE_VERSION VERSION_LESS PACKAGE_FIND_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION STREQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
CONFIG
  cat >"$prefix/lib/pkgconfig/sdl2.pc" <<CONFIG
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: sdl2
Description: Simple DirectMedia Layer, static, for wasm
Version: $v
Libs: -L\${libdir} -lSDL2 -lm
Cflags: -I\${includedir} -I\${includedir}/SDL2
CONFIG
}
if [ -d "$sdl2_kept" ]; then
  step sdl2 sdl2_direct
  sdl2_pid=""
else
  log "no kept SDL2 settings for $sdl2_version (web/sdl2-$sdl2_version): SDL's own build it is"
  step sdl2 cmake_lib sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF &
  sdl2_pid=$!
fi
step freetype cmake_lib freetype "$(srcdir freetype)" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON "-DZLIB_LIBRARY=$prefix/lib/libz.a" \
  "-DZLIB_INCLUDE_DIR=$prefix/include"
step harfbuzz cmake_lib harfbuzz "$(srcdir harfbuzz)" -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF
step box2d cmake_lib box2d "$(srcdir box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
  -DBOX2D_BUILD_DOCS=OFF
# Debian ships SQLite's full tree; its one-file form is generated with the host's compiler and tclsh.
sqlite_build() {
  cp -a "$(srcdir sqlite3)" "$work/sqlite"
  cd "$work/sqlite"
  ./configure --disable-tcl >/dev/null
  make -j "$jobs" sqlite3.c
  # The store keeps one connection per page and takes the file exclusively, so its write-ahead log
  # needs no shared memory (which a browser's file system cannot map).
  emcc $flags -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0 \
    -DSQLITE_DEFAULT_LOCKING_MODE=1 -c sqlite3.c -o sqlite3.o
  emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h sqlite3ext.h "$prefix/include/"
}
step sqlite sqlite_build
[ -z "$sdl2_pid" ] || wait "$sdl2_pid" || exit 1
step sdl2-ttf cmake_lib sdl2-ttf "$(srcdir libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON \
  -DSDL2TTF_SAMPLES=OFF "-DSDL2_DIR=$prefix/lib/cmake/SDL2"
# PNG only, through the bundled stb and miniz code: screenshots are all the game reads or writes.
step sdl2-image cmake_lib sdl2-image "$(srcdir libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF \
  -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
  -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_PNG=ON \
  "-DSDL2_DIR=$prefix/lib/cmake/SDL2"

wait "$icu_pid" || exit 1

echo "$versions" >"$prefix/versions.txt"
touch "$prefix/.complete"
rm -rf "$work"
log "done"
echo "$prefix"
