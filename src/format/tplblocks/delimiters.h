#pragma once

// The template tag delimiters of a document's template flavour: which
// openers and closers the HTML passes keep whole, and the block classifier
// of each pair's tags.

#include <cstdint>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_settings.h"
#include "format/tplblocks/classifiers.h"

namespace phpq::format::tplblocks {

inline constexpr std::string_view kOutputOpener = "{{";
inline constexpr std::string_view kOutputCloser = "}}";
inline constexpr std::string_view kStatementOpener = "{%";
inline constexpr std::string_view kStatementCloser = "%}";
inline constexpr std::string_view kErbOpener = "<%";
inline constexpr std::string_view kErbCloser = "%>";
inline constexpr std::string_view kCommentOpener = "{#";
inline constexpr std::string_view kCommentCloser = "#}";

struct DelimiterEntry {
  std::string_view Opener;
  std::string_view Closer;
  // The opener's last byte may follow it once more (a triple output tag).
  bool AllowTriple = false;
  // A byte that may directly follow the opener and belongs to it (0: none).
  uint8_t Marker = 0;
  // Classifies the pair's tags; never null in the sets made here.
  const BlockClassifier* Classifier = &GenericTagClassifier();
};

// Ordered: at one position the first entry whose opener matches wins. Empty:
// the document has no template syntax.
using ClassifierSet = std::vector<DelimiterEntry>;

// The entries for the settings' template flavour: Tessary documents
// (TemplateKind 1) get the output and statement pairs; HtmlTemplating adds
// the ERB pair (with "=" as its marker) and triple output tags;
// HtmlIndentHandlebars alone gives the output pair. Never fails.
ClassifierSet SelectBlockClassifier(const FormatSettingsValues& settings);

}  // namespace phpq::format::tplblocks
