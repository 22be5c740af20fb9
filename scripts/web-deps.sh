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
key="$(printf '%s\n%s\n' "$compiler" "$versions" | cat - "${BASH_SOURCE[0]}" | sha256sum | cut -c1-16)"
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

# Debian's zlib tarball leaves out a Windows resource file its CMake build names, so: ./configure.
zlib_build() {
  cp -a "$(srcdir zlib)" "$work/zlib"
  cd "$work/zlib"
  CFLAGS="$flags" emconfigure ./configure --static "--prefix=$prefix"
  emmake make -j "$jobs" libz.a
  make install
}
step zlib zlib_build
# SDL2's configure step runs its many compiler checks one after another on one core, so it runs
# beside the other libraries' builds instead of before them; SDL2_ttf and SDL2_image wait for it.
# One thread: the page needs no cross-origin isolation, and every library stays as it is.
step sdl2 cmake_lib sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF &
sdl2_pid=$!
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
step icu icu_build
wait "$sdl2_pid" || exit 1
step sdl2-ttf cmake_lib sdl2-ttf "$(srcdir libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON \
  -DSDL2TTF_SAMPLES=OFF "-DSDL2_DIR=$prefix/lib/cmake/SDL2"
# PNG only, through the bundled stb and miniz code: screenshots are all the game reads or writes.
step sdl2-image cmake_lib sdl2-image "$(srcdir libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF \
  -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
  -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_PNG=ON \
  "-DSDL2_DIR=$prefix/lib/cmake/SDL2"

echo "$versions" >"$prefix/versions.txt"
touch "$prefix/.complete"
rm -rf "$work"
log "done"
echo "$prefix"
