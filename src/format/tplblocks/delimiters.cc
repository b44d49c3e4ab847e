#include "format/tplblocks/delimiters.h"

namespace phpq::format::tplblocks {

ClassifierSet SelectBlockClassifier(const FormatSettingsValues& s) {
  if (s.TemplateKind == 1) {
    return {{kOutputOpener, kOutputCloser, false, 0, &TessaryClassifier()},
            {kStatementOpener, kStatementCloser, false, 0, &TessaryClassifier()}};
  }
  if (s.HtmlTemplating.value_or(false)) {
    return {{kOutputOpener, kOutputCloser, true, 0, &HandlebarsClassifier()},
            {kStatementOpener, kStatementCloser, false, 0, &GenericTagClassifier()},
            {kErbOpener, kErbCloser, false, '=', &ErbClassifier()}};
  }
  if (s.HtmlIndentHandlebars.value_or(false)) {
    return {{kOutputOpener, kOutputCloser, true, 0, &HandlebarsClassifier()}};
  }
  return {};
}

}  // namespace phpq::format::tplblocks
