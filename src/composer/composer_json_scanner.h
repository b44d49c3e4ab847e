#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "composer/composer_document.h"

namespace phpq::composer {

// The byte scanner behind ParseComposerDocument. Every reader returns false
// at a malformed point, which ends the whole scan with what was read so far.
class ComposerJsonScanner {
 public:
  explicit ComposerJsonScanner(std::string_view text) : text_(text) {}

  void ScanDocument(ComposerDocument* doc);

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  void SkipBlanks();
  void SkipMemberSeparator();
  TextSpan ReadString();
  TextSpan ReadValue();
  void SkipValue();
  bool ReadKey(TextSpan* key);
  template <class Member>
  bool ForEachMember(Member member);
  bool ReadRequire(std::map<std::string, RequireEntry>* out);
  bool ReadStringMap(std::map<std::string, TextSpan>* out);
  bool ReadAutoload(AutoloadSection* out);
  bool ReadStringList(std::vector<TextSpan>* out);

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace phpq::composer
