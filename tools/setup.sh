# Shared set-up of run.sh and test.sh (sourced, not run).
# Debian packages Lumiro builds and runs with.
LUMIRO_PACKAGES=(g++ cmake make pkg-config python3 libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev qt6-base-dev libgl-dev xdg-utils fonts-liberation2 fonts-texgyre fonts-freefont-ttf
  fonts-urw-base35 fonts-stix fonts-dejavu-core
  libleptonica-dev libpoppler-cpp-dev libtiff-dev libpng-dev libjpeg-dev libisal-dev libqpdf-dev libcli11-dev scdoc
  wamerican wbritish netpbm
  pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed
  libhpdf-dev qpdf poppler-utils libxml2-utils ocrmypdf python3-pil python3-pikepdf python3-img2pdf)

lumiro_setup() {
  local missing=()
  for p in "${LUMIRO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# lumiro_build DIR [cmake options...]
lumiro_build() {
  local dir=$1; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >&2
  fi
  cmake --build "$dir" -j "$(nproc)" >&2
}
