#include "format/tplblocks/delimiters.h"

namespace phpq::format::tplblocks {

ClassifierSet SelectBlockClassifier(const FormatSettingsValues& s) {
  if (s.TemplateKind == 1) {
    return {{kOutputOpener, kOutputCloser, false, 0},
            {kStatementOpener, kStatementCloser, false, 0}};
  }
  if (s.HtmlTemplating.value_or(false)) {
    return {{kOutputOpener, kOutputCloser, true, 0},
            {kStatementOpener, kStatementCloser, false, 0},
            {kErbOpener, kErbCloser, false, '='}};
  }
  if (s.HtmlIndentHandlebars.value_or(false)) return {{kOutputOpener, kOutputCloser, true, 0}};
  return {};
}

}  // namespace phpq::format::tplblocks
