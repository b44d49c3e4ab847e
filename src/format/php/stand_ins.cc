/*
 * Gives TokenizeHtml a body that ignores its arguments and reports failure.
 */
#include "format/php/stand_ins.h"

namespace phpq::format::php {

bool TokenizeHtml(std::string_view, const FormatSettings&, const std::vector<CodeRegion>&,
                  const std::vector<int64_t>&) {
  return false;
}

}  // namespace phpq::format::php
