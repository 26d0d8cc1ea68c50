# Sourced by ./run and ./test: installs what is missing, then configures and builds.
# Incremental: a second call only rebuilds what changed.
set -euo pipefail

QUADRIGO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QUADRIGO_BUILD=${QUADRIGO_BUILD:-$QUADRIGO_ROOT/build}
# Extra CMake options for the first configuration of $QUADRIGO_BUILD (e.g. -DQUADRIGO_SANITIZE=ON).
QUADRIGO_CMAKE_ARGS=${QUADRIGO_CMAKE_ARGS:-}

quadrigo_packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libzip-dev zlib1g-dev libpugixml-dev libssl-dev
  fpc fp-units-db
  clang libclang-rt-dev
  dpkg-dev
)

quadrigo_install_missing() {
  local missing=()
  for p in "${quadrigo_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installazione pacchetti mancanti: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures when there is no build yet or a CMake file is newer than it; the build itself also
# configures again when a CMake file changes or a source folder is added.
quadrigo_build() {
  local ninja="$QUADRIGO_BUILD/build.ninja"
  if [ ! -f "$ninja" ] || [ -n "$(find "$QUADRIGO_ROOT" -path "$QUADRIGO_BUILD" -prune -o \
        \( -name CMakeLists.txt -o -name '*.cmake' \) -newer "$ninja" -print -quit)" ]; then
    # shellcheck disable=SC2086 # QUADRIGO_CMAKE_ARGS holds several options
    cmake -S "$QUADRIGO_ROOT" -B "$QUADRIGO_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      ${QUADRIGO_CMAKE_ARGS:-} >/dev/null
  fi
  cmake --build "$QUADRIGO_BUILD" -- -j"$(nproc)"
}

quadrigo_install_missing
quadrigo_build
