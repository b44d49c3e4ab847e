/*
 * Parses test text on its own and turns errors, nodes and tokens into plain strings and byte
 * ranges that a test can compare.
 */
#include "parse_for_test.h"

namespace phpq::test {

parsecache::ParsedFilePtr ParseForTest(std::string_view text,
                                       const parsecache::ParseOptions& options) {
  // The caller's options are const, so the mode is forced on a copy; the other settings pass
  // through unchanged.
  parsecache::ParseOptions fresh = options;
  fresh.mode = parsecache::ParseMode::kFresh;
  return parsecache::ParseText(std::string(text), fresh);
}

std::string ErrorText(const parsecache::ParsedFile& file) {
  std::string out;
  for (const auto& e : file.errors) out += e.Message + "\n";
  return out;
}

ByteRange RangeOf(const ast::Node* n) {
  const lexer::Position* p = n != nullptr ? n->GetPosition() : nullptr;
  return p != nullptr ? ByteRange{p->StartPos, p->EndPos} : ByteRange{-1, -1};
}

ByteRange RangeOf(const lexer::Token* t) {
  if (t == nullptr) return {-1, -1};
  return {t->Pos.StartPos, t->Pos.EndPos};
}

}  // namespace phpq::test
