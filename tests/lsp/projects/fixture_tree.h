#pragma once

// A small tree of projects made in a temporary folder: a monorepo with a
// package manifest inside, its vendor folder with a package in place and
// one linked in from outside, a folder without manifest holding two
// projects and loose scripts, the editor extension's stub directory, and a
// file outside every folder. The project caches go to a folder of the tree.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace phpq::lsp::projects::testing {

class FixtureTree {
 public:
  explicit FixtureTree(const std::string& name) {
    namespace fs = std::filesystem;
    root_ = (fs::temp_directory_path() / ("projects-" + std::to_string(::getpid()) + "-" + name))
                .string();
    fs::remove_all(root_);
    Write("mono/composer.json", R"({"require":{"php":"^8.2"}})");
    Write("mono/src/App.php", "<?php\nclass App {}\n");
    Write("mono/packages/lib/composer.json", R"({"name":"acme/lib"})");
    Write("mono/packages/lib/src/Lib.php", "<?php\nclass Lib {}\n");
    Write("mono/vendor/acme/inplace/src/InPlace.php", "<?php\nclass InPlace {}\n");
    Write(
        "mono/vendor/composer/installed.json",
        R"({"packages":[])"
        R"({"name":"acme/inplace","install-path":"../acme/inplace","autoload":{"classmap":["src/"]}},)"
        R"({"name":"acme/linked","install-path":"../acme/linked","autoload":{"classmap":["src/"]}}]})");
    Write("linked/composer.json", R"({"name":"acme/linked"})");
    Write("linked/src/Linked.php", "<?php\nclass Linked {}\n");
    fs::create_directory_symlink("../../../linked", Path("mono/vendor/acme/linked"));
    fs::create_directory_symlink("..", Path("mono/src/loop"));
    Write("loose/a/composer.json", "{}");
    Write("loose/a/A.php", "<?php\nclass A {}\n");
    Write("loose/b/composer.json", "{}");
    Write("loose/b/B.php", "<?php\nclass B {}\n");
    Write("loose/tools/run.php", "<?php\necho 1;\n");
    Write("ext/share/phpquenrix/stubs/core/Core.php", "<?php\nfunction core_fn() {}\n");
    Write("outside/Out.php", "<?php\n");
    Write("outside/README", "not PHP");
    Write("ext/share/phpquenrix/stubs/stubs.digest", "0");
    ::setenv("PHPQUENRIX_CACHE_DIR", Path("cache").c_str(), 1);
  }
  ~FixtureTree() { std::filesystem::remove_all(root_); }

  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  const std::string& root() const { return root_; }

  void Write(const std::string& rel, const std::string& text) {
    const std::filesystem::path path = Path(rel);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

 private:
  std::string root_;
};

}  // namespace phpq::lsp::projects::testing
