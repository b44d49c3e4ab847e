#!/usr/bin/env bash
# Installs real PHP code bases from Debian's packages; the corpus tests and
# the comparisons with PHP's own tokenizer and parser run over them.
set -euo pipefail
packages=(
  composer php-laravel-framework wordpress php-ast
  php-symfony-console php-symfony-http-foundation php-symfony-dependency-injection
  php-symfony-yaml php-symfony-finder php-symfony-process
)
bash "$(dirname "$0")/apt-install.sh" "${packages[@]}"
