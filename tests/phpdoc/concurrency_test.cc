// The reader is used by many indexing threads at once; it shares the
// compiled patterns, the type cache and the text-buffer pool between them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "phpdoc/parse_doc_comment.h"

namespace phpq::phpdoc {
namespace {

// Every field that holds a type, printed, so two reads can be compared.
std::string Summary(const DocBlock& doc) {
  std::string out;
  auto add = [&](const types::Type& t) {
    out += t ? t.TypeString() : "-";
    out += ';';
  };
  for (const auto& p : doc.params) {
    out += p.name + "=";
    add(p.type);
  }
  add(doc.return_type);
  add(doc.var_type);
  for (const auto& m : doc.methods) {
    out += m.name + "=";
    add(m.return_type);
  }
  for (const auto& t : doc.templates) {
    out += t.name + "=";
    add(t.bound);
  }
  for (const auto& e : doc.extends) out += e.fqcn + ";";
  out += doc.deprecated_version + ";" + doc.since;
  return out;
}

TEST(PhpDocConcurrencyTest, ThreadsReadTheSameCommentsAlike) {
  std::vector<std::string> comments;
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    comments.push_back("/**\n * @param array{id: int, n" + n + ": string} $row" + n +
                       "\n * @return Collection<int, Model" + n + ">|null\n * @template T" + n +
                       " of Base" + n + "\n * @extends Parent" + n + "<T" + n +
                       ">\n * @method static Builder" + n + " where" + n +
                       "(string $c)\n * @deprecated 8." + n + " gone\n * @since 7." + n + "\n */");
  }
  // Each thread starts at another comment, so the first read of a type text
  // happens on different threads.
  constexpr int kThreads = 8;
  std::vector<std::vector<std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < comments.size(); ++i) {
          size_t k = (i + static_cast<size_t>(t) * 5) % comments.size();
          std::string s = Summary(ParseDocComment(comments[k]));
          if (round == 0) results[t].push_back(std::move(s));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < comments.size(); ++i) {
      size_t k = (i + static_cast<size_t>(t) * 5) % comments.size();
      EXPECT_EQ(results[t][i], Summary(ParseDocComment(comments[k]))) << t << " " << k;
    }
  }
}

}  // namespace
}  // namespace phpq::phpdoc
