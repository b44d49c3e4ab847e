#!/usr/bin/env bash
# Installs every build, test and tool dependency from Debian's packages.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config python3 git
  bison re2c
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libre2-dev libutf8proc-dev libssl-dev libzstd-dev libfmt-dev libspdlog-dev
  libcurl4-openssl-dev libcurl4
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  php-cli php-xdebug libpugixml-dev ccache clang-format
  neovim
)
bash "$(dirname "$0")/apt-install.sh" "${packages[@]}"
# The real PHP code bases the corpus tests read.
bash "$(dirname "$0")/install-corpus.sh"
