#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::debugadapter {

// The URL the user opens: http://127.0.0.1:<port> and the path of `url_path`,
// else of the program inside the document root, else "/".
std::string WebServerUrl(int web_port, const std::string& cwd, const std::string& doc_root,
                         const std::string& program, const std::string& url_path);
std::optional<std::string> ScriptUrlPath(const std::string& cwd, const std::string& doc_root,
                                         const std::string& program);
// `target` relative to `base`, when it lies inside it.
std::optional<std::string> RelativeInside(const std::string& base, const std::string& target);
std::string ToUrlPath(const std::string& relative);
std::string NormalizeUrlPath(std::string_view text);

// The options put right behind the interpreter when the command starts PHP.
std::string InsertInterpreterOptions(const std::string& command_line,
                                     const std::string& interpreter,
                                     const std::vector<std::string>& options);
// The options' Xdebug settings as one XDEBUG_CONFIG entry, for servers that
// start PHP themselves.
std::vector<std::string> DebuggerSettingsEnv(const std::vector<std::string>& options);
// Xdebug 3 takes its mode from XDEBUG_MODE only (a mode inside XDEBUG_CONFIG
// is ignored): the options' mode as that entry, so every PHP a server starts
// debugs too.
std::vector<std::string> DebuggerModeEnv(const std::vector<std::string>& options);

}  // namespace phpq::debugadapter
