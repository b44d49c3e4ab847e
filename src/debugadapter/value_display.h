#pragma once

#include <string>
#include <string_view>

#include "debugadapter/dbgp_message.h"

namespace phpq::debugadapter {

// The property's value: base64 decoded when it says so and decodes, else as sent.
std::string DecodeValue(const DbgpProperty& property);

// The text the editor shows for the property.
std::string FormatValue(const DbgpProperty& property);

// In double quotes with backslash escapes: named ones for \a \b \f \n \r \t \v,
// \xNN for control bytes and bytes that are not UTF-8, \uNNNN or \UNNNNNNNN for
// other characters that do not print; printable characters stay as they are.
std::string QuoteText(std::string_view text);

}  // namespace phpq::debugadapter
