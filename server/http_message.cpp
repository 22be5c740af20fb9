/*
 * Finds and replaces header fields by name, ignoring case, and builds the JSON error answer.
 */
#include "server/http_message.h"

#include <nlohmann/json.hpp>

#include "server/http_text.h"

namespace srv {

const std::string* Request::header(std::string_view name) const {
  // The result points into `headers`, so it is valid only until that list changes or the request
  // goes away.
  for (const auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) return &v;
  return nullptr;
}

std::string Request::headerValue(std::string_view name) const {
  const std::string* v = header(name);
  return v ? *v : std::string();
}

void Response::SetHeader(std::string name, std::string value) {
  // Only the first match gets the new value; it keeps its place and the spelling of its name.
  for (auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

Response ErrorResponse(int status, std::string_view code, std::string_view message) {
  // The ordered type keeps "error" ahead of "message".
  nlohmann::ordered_json body;
  body["error"] = code;
  body["message"] = message;
  Response r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  // Replacing what is not UTF-8 keeps a message that quotes the request from throwing here.
  r.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return r;
}

}  // namespace srv
