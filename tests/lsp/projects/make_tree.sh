#!/bin/sh
# Makes the projects fixture tree (as fixture_tree.h does) in DIR, anew.
# Usage: make_tree.sh DIR
set -eu
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
put() { mkdir -p "$(dirname "$1")"; printf '%s\n' "$2" > "$1"; }
put mono/composer.json '{"require":{"php":"^8.2"}}'
put mono/src/App.php '<?php class App {}'
put mono/packages/lib/composer.json '{"name":"acme/lib"}'
put mono/packages/lib/src/Lib.php '<?php class Lib {}'
put mono/vendor/acme/inplace/src/InPlace.php '<?php class InPlace {}'
put mono/vendor/composer/installed.json '{"packages":[{"name":"acme/inplace","install-path":"../acme/inplace","autoload":{"classmap":["src/"]}},{"name":"acme/linked","install-path":"../acme/linked","autoload":{"classmap":["src/"]}}]}'
put linked/composer.json '{"name":"acme/linked"}'
put linked/src/Linked.php '<?php class Linked {}'
ln -s ../../../linked mono/vendor/acme/linked
ln -s .. mono/src/loop
put loose/a/composer.json '{}'
put loose/a/A.php '<?php class A {}'
put loose/b/composer.json '{}'
put loose/b/B.php '<?php class B {}'
put loose/tools/run.php '<?php echo 1;'
put ext/share/phpquenrix/stubs/core/Core.php '<?php function core_fn() {}'
put ext/share/phpquenrix/stubs/stubs.digest '0'
put outside/Out.php '<?php'
put outside/README 'not PHP'
