#!/usr/bin/env bash
# Builds Qt for 64-bit Windows with Debian's MinGW-w64 (posix threads) from Debian's own source
# package of the host's Qt (qt6-base), once per machine, into a cache outside the work tree, and
# prints the installed prefix. Later runs find the finished build and print it at once.
#
#   build-qt.sh            build if needed, print the prefix (progress goes to standard error)
#   build-qt.sh --prefix   print where the build is or would be, build nothing
#   build-qt.sh --check    succeed only when a finished build of these sources and options is there
#
# Only what the program and its tests use is built: Core, Gui, Widgets, Test, the windows and
# offscreen platform plugins, the windowsvista style and the image formats (ico, png, gif). The
# host's own Qt tools (moc, rcc, uic from Debian's packages) do the code generation, so the version
# of the sources is the version of the host's Qt.
#
# Qt SVG is not built: the archive serves no source of qt6-svg. The Windows build draws the
# project's SVG pictures into multi-size icons at build time instead (see cmake/TavrelIcons.cmake).
#
# Environment: TAVREL_QT_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/tavrel), TAVREL_QT_JOBS
# (default: the number of processors), TAVREL_QT_KEEP_BUILD=1 keeps the build tree afterwards.
#
# Needs: cmake, ninja-build, g++-mingw-w64-x86-64-posix, dpkg-dev (to unpack the sources),
# qt6-base-dev, qt6-base-dev-tools (the host's Qt and its tools).
set -euo pipefail
# Qt's build is kept whole in its own cache; compiler caching would only fill ccache's store.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER

say() { echo "build-qt: $*" >&2; }
die() { say "$*"; exit 1; }

upstream() {  # the upstream version of the installed Debian package $1, without Debian's +dfsg
  local v
  v=$(dpkg-query -W -f='${source:Upstream-Version}' "$1" 2>/dev/null) || die "$1 is not installed"
  echo "${v%%+*}"
}
sourceversion() { dpkg-query -W -f='${source:Version}' "$1"; }

version=$(upstream qt6-base-dev)
cache=${TAVREL_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavrel}
prefix=$cache/qt-$version-mingw64
work=$cache/qt-$version-mingw64.build
jobs=${TAVREL_QT_JOBS:-$(nproc)}

if [[ ${1:-} == --prefix ]]; then
  echo "$prefix"
  exit 0
fi

# What decides the build's contents; a cache made with other settings is built again.
host=/usr
hostcmake=/usr/lib/x86_64-linux-gnu/cmake
base_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  # Modules the program does not use.
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
  # Qt's Gui compiles its DirectWrite 3 font database only together with Direct2D, yet the
  # Windows platform plugin asks for it whenever MinGW's headers have DirectWrite 3: without
  # Direct2D it must be off, or the plugin does not link. GDI fonts are what it then uses.
  -DFEATURE_directwrite3=OFF
  # Debian's sources leave out the Wintab headers that tablet input needs.
  -DFEATURE_tabletevent=OFF
  # Text conversion of tags and names is the program's own; ICU is not in the target's sysroot.
  -DFEATURE_icu=OFF
  # Bundled rather than the sysroot's, so no zlib1.dll has to travel with the program.
  -DFEATURE_system_zlib=OFF
  -DFEATURE_jpeg=OFF
)
recipe="qt6-base $(sourceversion qt6-base-dev); $(x86_64-w64-mingw32-g++-posix -dumpfullversion); ${base_options[*]}"
stamp=$prefix/.tavrel-qt

if [[ ${1:-} == --check ]]; then
  [[ -f $stamp && $(cat "$stamp") == "$recipe" ]]
  exit
fi
if [[ -f $stamp && $(cat "$stamp") == "$recipe" ]]; then
  echo "$prefix"
  exit 0
fi

command -v x86_64-w64-mingw32-g++-posix >/dev/null || die "g++-mingw-w64-x86-64-posix is missing"
command -v dpkg-source >/dev/null || die "dpkg-dev is missing (dpkg-source unpacks the sources)"
[[ -x $host/lib/qt6/libexec/moc ]] || die "the host's Qt tools are missing (qt6-base-dev-tools)"

mkdir -p "$cache"
# One build per machine at a time; a second caller waits and then takes the finished build.
exec 8>"$prefix.lock"
if ! flock -n 8; then
  say "another build of Qt $version is running; waiting for it"
  flock 8
fi
if [[ -f $stamp && $(cat "$stamp") == "$recipe" ]]; then
  echo "$prefix"
  exit 0
fi

start=$SECONDS
say "building Qt $version for Windows (MinGW-w64) into $prefix, $jobs jobs; log lines show [done/total]"
rm -f "$stamp"
mkdir -p "$work"
# Another recipe builds from scratch.
[[ -f $work/recipe && $(cat "$work/recipe") == "$recipe" ]] || { rm -rf "$work" "$prefix"; mkdir -p "$work"; }
echo "$recipe" >"$work/recipe"

# --- Sources: Debian's source packages, through a deb-src entry for each Debian archive that the
# system's apt already uses, kept in a private apt state so the system's configuration is untouched.
fetch_sources() {
  local apt=$work/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
  : >"$apt/sources.list.d/tavrel-src.sources"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    # Deb822 stanzas of Debian's archives, as deb-src.
    awk -v RS= -v ORS='\n\n' '/URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {
        sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$apt/sources.list.d/tavrel-src.sources"
  done
  : >"$apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+(.*debian.*)$/deb-src \1/p' "$f" >>"$apt/sources.list"
  done
  [[ -s $apt/sources.list || -s $apt/sources.list.d/tavrel-src.sources ]] ||
    die "no Debian archive found in apt's sources"
  local aptopts=(
    -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User="$(id -un)" -q
  )
  say "fetching the source indices"
  apt-get "${aptopts[@]}" update >&2
  mkdir -p "$work/src"
  local pkg dev want
  for pkg in qt6-base:qt6-base-dev; do
    dev=${pkg#*:}; pkg=${pkg%%:*}
    want=$(sourceversion "$dev")
    say "fetching $pkg $want"
    # The exact version of the host's Qt, else the archive's of the same upstream version.
    (cd "$work/src" && { apt-get "${aptopts[@]}" source "$pkg=$want" >&2 ||
                         apt-get "${aptopts[@]}" source "$pkg" >&2; })
  done
  local d
  for d in qtbase:qt6-base; do
    local got
    got=$(ls -d "$work/src/${d#*:}-$version"* 2>/dev/null | head -1)
    [[ -n $got && -d $got ]] || die "${d#*:} $version was not unpacked (the archive may hold another version)"
    ln -sfn "$got" "$work/${d%%:*}"
  done
  touch "$work/sources.done"
}
[[ -f $work/sources.done ]] || fetch_sources

# --- The toolchain, kept beside the build, since the installed Qt refers to it by path.
mkdir -p "$prefix"
# Written only when it changes: a new file would make an interrupted build configure again.
toolchain=$prefix/mingw-w64-x86_64.cmake
cat >"$toolchain.new" <<'EOF'
# 64-bit Windows with Debian's MinGW-w64, the posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
if cmp -s "$toolchain.new" "$toolchain"; then rm -f "$toolchain.new"; else mv -f "$toolchain.new" "$toolchain"; fi

export NINJA_STATUS="[%f/%t %es] "
build_module() {  # name, source, configure command...
  local name=$1 src=$2; shift 2
  local dir=$work/build-$name
  if [[ ! -f $dir/build.ninja ]]; then
    say "configuring $name"
    "$@" -S "$src" -B "$dir" -G Ninja >"$work/configure-$name.log" 2>&1 ||
      { tail -40 "$work/configure-$name.log" >&2; die "configuring $name failed (log: $work/configure-$name.log)"; }
  fi
  # Progress lines only; the compiler's own output (Qt's sources give many warnings with this
  # compiler) goes to a log, whose errors are shown when the build fails.
  local log=$work/build-$name.log
  say "building $name (compiler output: $log)"
  if ! cmake --build "$dir" --parallel "$jobs" 2>&1 | tee "$log" |
       { grep --line-buffered -E '^\[[0-9]+/[0-9]+ ' >&2 || true; }; then
    grep -E -A 12 '^FAILED:' "$log" | head -100 >&2
    die "building $name failed (log: $log)"
  fi
  cmake --install "$dir" >"$work/install-$name.log"
}

build_module qtbase "$work/qtbase" cmake \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH="$host" -DQT_HOST_PATH_CMAKE_DIR="$hostcmake" \
  "${base_options[@]}"

echo "$recipe" >"$stamp"
[[ ${TAVREL_QT_KEEP_BUILD:-0} == 1 ]] || rm -rf "$work"
say "Qt $version for Windows is ready in $prefix ($(( (SECONDS - start) / 60 )) min)"
echo "$prefix"
