#pragma once
// What both HTTP back ends (curl on a device, fetch in the browser) check and log the same way.
#include <string>

namespace eng::http_checks {

// Query strings may carry tokens, so logs get the URL without them, and control bytes would garble
// the log line.
std::string UrlForLog(const std::string& url);

std::string Lower(std::string text);

// Header names and values come from game code that may pass on text from outside; a CR or LF would
// let it add headers of its own. Returns an empty string when the header may be sent, else why not.
std::string CheckHeader(const std::string& name, const std::string& value);

}  // namespace eng::http_checks
