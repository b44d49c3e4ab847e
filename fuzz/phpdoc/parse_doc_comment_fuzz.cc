// Any bytes as a doc comment: the reader must not crash, hang or read out of
// bounds, what it extracts must be usable by its callers, and the
// parameter-only reader must agree with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "phpdoc/class_names.h"
#include "phpdoc/parse_doc_comment.h"

namespace {

void CollectAll(const phpq::phpdoc::DocBlock& doc) {
  std::vector<std::string> names;
  auto collect = [&](const phpq::types::Type& t) {
    if (t) {
      phpq::phpdoc::CollectClassNames(names, t);
      (void)t.TypeString();
    }
  };
  for (const auto& p : doc.params) collect(p.type);
  collect(doc.return_type);
  collect(doc.var_type);
  for (const auto& p : doc.properties) collect(p.type);
  for (const auto& m : doc.methods) {
    collect(m.return_type);
    for (const auto& p : m.params) collect(p.type);
  }
  for (const auto& t : doc.templates) collect(t.bound);
  for (const auto& a : doc.type_aliases) collect(a.type);
  for (const auto& a : doc.asserts) collect(a.type);
  for (const auto& refs : {&doc.extends, &doc.implements, &doc.uses}) {
    for (const auto& r : *refs) {
      for (const auto& arg : r.args) collect(arg);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const phpq::phpdoc::DocBlock doc = phpq::phpdoc::ParseDocComment(text);
  CollectAll(doc);
  // The parameter-only reader gives the same entries.
  const std::vector<phpq::phpdoc::ParamTag> params = phpq::phpdoc::ParseDocParams(text);
  if (params.size() != doc.params.size()) __builtin_trap();
  for (size_t i = 0; i < params.size(); ++i) {
    const auto& a = params[i];
    const auto& b = doc.params[i];
    if (a.name != b.name || bool(a.type) != bool(b.type) ||
        (a.type && a.type.TypeString() != b.type.TypeString()) || a.marked != b.marked ||
        a.from_tool_tag != b.from_tool_tag) {
      __builtin_trap();
    }
  }
  (void)phpq::phpdoc::ParseTessaryTags(text);
  return 0;
}
