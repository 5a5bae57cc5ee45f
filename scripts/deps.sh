#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need. Quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-pdf-dev qt6-image-formats-plugins libgl-dev
  qcoro-qt6-dev
  libsqlite3-dev sqlite3 libfontconfig-dev zlib1g-dev libpng-dev librsvg2-dev libcairo2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  libheif-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng
  gstreamer1.0-libav gstreamer1.0-plugins-good
  libgtest-dev libgmock-dev libbenchmark-dev
  libvips-tools librsvg2-bin
  fonts-inter xvfb xauth dbus-daemon
)
# The real llama-server's test: the model maker needs NumPy and YAML, the server OpenMP.
if [ -n "${TARVEL_LLAMA_SERVER_KIT:-}" ]; then
  packages+=(python3-numpy python3-yaml libgomp1)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
