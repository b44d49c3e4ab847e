#include "debugadapter/debug_session.h"

namespace phpq::debugadapter {

void DebugSession::CloseSession(bool /*terminate_debuggee*/) { closing_.exchange(true); }

}  // namespace phpq::debugadapter
