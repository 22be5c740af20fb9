#include "server/http_message.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace srv {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

const std::string* Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) return &v;
  return nullptr;
}

std::string Request::headerValue(std::string_view name) const {
  const std::string* v = header(name);
  return v ? *v : std::string();
}

void Response::SetHeader(std::string name, std::string value) {
  for (auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

Response ErrorResponse(int status, std::string_view code, std::string_view message) {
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
