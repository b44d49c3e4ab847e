#pragma once

#include <boost/json/value.hpp>

#include "json/fields.h"
#include "json/reader.h"
#include "json/writer.h"

namespace phpq::json {

// Writes a generic value with the writer's escapes and number forms.
void WriteValue(Writer& w, const boost::json::value& value);

// Reads one generic value; every number becomes a double, as the protocol's
// untyped members (command arguments) are read. Null on an error.
boost::json::value ReadValue(Reader& r);

// A record member that holds any value.
void ReadField(ReadCtx& c, boost::json::value& v);
void WriteField(Writer& w, const boost::json::value& v);

}  // namespace phpq::json
