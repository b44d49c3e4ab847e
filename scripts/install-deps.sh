#!/usr/bin/env bash
# Installs every build, test and tool dependency from Debian's packages.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config python3 git
  bison re2c
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libre2-dev libutf8proc-dev libssl-dev libzstd-dev libfmt-dev libspdlog-dev
  libcurl4-openssl-dev
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  php-cli php-xdebug libpugixml-dev ccache clang-format
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The real PHP code bases the corpus tests read.
bash "$(dirname "$0")/install-corpus.sh"
