#pragma once

#include <fmt/format.h>

#include <string_view>

namespace phpq::debugadapter {

// One line on standard error: local date and time, the caller's file and line, the text.
void LogLine(const char* file, int line, std::string_view text);

}  // namespace phpq::debugadapter

#define DA_LOG(...) ::phpq::debugadapter::LogLine(__FILE__, __LINE__, fmt::format(__VA_ARGS__))
