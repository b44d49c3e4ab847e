#pragma once

// The block classifiers of the four template syntaxes: each tells whether a
// cut template tag opens, closes or continues a block, which sets the
// indentation of the markup between such tags. Stateless singletons over
// static keyword tables, so any task may use them at once.

#include <cstdint>
#include <string_view>

namespace phpq::format::tplblocks {

enum class BlockClass : int8_t { kNone = 0, kOpen = 1, kClose = 2, kMiddle = 3 };

class BlockClassifier {
 public:
  virtual ~BlockClassifier() = default;
  // `inside` is the tag between its opener (marker and triple byte
  // included) and its closer, trimmed; `marker` tells whether the output
  // marker followed the opener.
  virtual BlockClass Classify(std::string_view inside, bool marker) const = 0;
  // Nothing reads the delimiters through the classifier (the delimiter
  // entry holds those in use); they are here for completeness.
  virtual std::string_view CloseDelim() const = 0;
  // The language of the regions made for its tags; never "php".
  virtual std::string_view Name() const = 0;
  virtual std::string_view OpenDelim() const = 0;
};

const BlockClassifier& ErbClassifier();
const BlockClassifier& HandlebarsClassifier();
const BlockClassifier& GenericTagClassifier();
const BlockClassifier& TessaryClassifier();

// The keyword tables, exposed for tests.
bool IsErbOpenerWord(std::string_view lowered);
bool IsGenericOpenerWord(std::string_view lowered);
bool IsTessaryBlockTag(std::string_view lowered);
bool IsTessarySingleTag(std::string_view lowered);

}  // namespace phpq::format::tplblocks
