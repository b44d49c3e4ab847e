// One PHP island of a document being formatted: where its formatted code lies
// in the code stream and where it belongs in the host text. The PHP printers
// create these; the HTML, JavaScript and template passes consume them, so the
// record lives on its own, free of the printers.
#pragma once

#include <cstdint>
#include <string>

namespace phpq::format::php {

struct CodeRegion {
  // "php" for every island the PHP printers create; the template-block pass
  // appends regions of its own under another language.
  std::string Language = "php";
  // Offset in the code stream of the island's first byte (its opening tag).
  int64_t CodeStart = 0;
  // One past the island's last byte (its closing tag); -1 while still open.
  int64_t CodeEnd = 0;
  // Offset in the host text at which the island belongs.
  int64_t HostOffset = 0;
  // Only an island opened in front of a statement (it stays open across
  // statements) has this set.
  bool Opened = false;
  // Indentation change (0 or negative) of the island's own line in the host.
  int64_t PreDelta = 0;
  // Net change of the indentation level from the island's start to its end.
  int64_t NetDelta = 0;
  // The island's formatted code, filled by the final pass.
  std::string Text;
  // The indentation level when the island was opened.
  int64_t BaseLevel = 0;
};

}  // namespace phpq::format::php
