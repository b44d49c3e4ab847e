#!/usr/bin/env bash
# Installs real PHP code bases from Debian's packages; the corpus tests and
# the comparisons with PHP's own tokenizer and parser run over them.
set -euo pipefail
packages=(
  composer php-laravel-framework wordpress php-ast
  php-symfony-console php-symfony-http-foundation php-symfony-dependency-injection
  php-symfony-yaml php-symfony-finder php-symfony-process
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
