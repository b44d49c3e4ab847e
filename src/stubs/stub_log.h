#pragma once

// The log of the stubs store: one line per event. Standard error until the
// program names its own log (the language server's standard output carries
// protocol frames, so nothing here may write there).

#include <functional>
#include <string_view>

namespace phpq::stubs {

using StubLogFn = std::function<void(std::string_view line)>;

// Replaces where the lines go; an empty function restores standard error.
void SetStubLog(StubLogFn log);

void StubLog(std::string_view line);

}  // namespace phpq::stubs
