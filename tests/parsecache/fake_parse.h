#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "base/sched/signal.h"
#include "parsecache/parse_cache.h"

namespace phpq::parsecache::testing {

// Stands in for the real parser: records how often it ran, and a result
// carries the parsed text in its one error message so tests can tell which
// text a result came from.
class FakeParser {
 public:
  ParseFunctions Functions() { return ParseFunctions{Make("fresh"), Make("pooled")}; }
  ParseFn Make(std::string kind) {
    return [this, kind](std::shared_ptr<const std::string> text, int, bool sot) {
      return Run(kind, *text, sot);
    };
  }

  // While set, a parse runs the hook first (to block it or look at the cache).
  std::function<void(const std::string& text)> hook;
  std::atomic<int> calls{0};
  std::atomic<int> fresh_calls{0};

  static const std::string& TextOf(const ParsedFilePtr& r) { return r->errors.at(0).Message; }
  static const std::string& KindOf(const ParsedFilePtr& r) { return r->errors.at(1).Message; }

 private:
  ParsedFilePtr Run(const std::string& kind, const std::string& text, bool sot) {
    ++calls;
    if (kind == "fresh") ++fresh_calls;
    if (hook) hook(text);
    static const ast::Node root{};
    auto r = std::make_shared<ParsedFile>();
    r->text = std::make_shared<const std::string>(text);
    r->root = &root;
    r->errors.push_back(SyntaxError{text, std::nullopt});
    r->errors.push_back(SyntaxError{kind + (sot ? "+short" : ""), std::nullopt});
    return r;
  }
};

// A latch that parses can wait on until the test opens it.
class Gate : public Signal {
 public:
  void Open() { Fire(); }
};

inline std::filesystem::path TempDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("phpq-parsecache-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A cache over a FakeParser, with a scratch folder for the files it reads.
class CacheFixture : public ::testing::Test {
 protected:
  explicit CacheFixture(const std::string& name) : dir_(TempDir(name)), cache_(fake_.Functions()) {}
  ~CacheFixture() override { std::filesystem::remove_all(dir_); }

  std::string File(const std::string& name, const std::string& text) {
    auto p = dir_ / name;
    WriteFile(p, text);
    return p.string();
  }

  std::filesystem::path dir_;
  FakeParser fake_;
  ParseCache cache_;
};

}  // namespace phpq::parsecache::testing
