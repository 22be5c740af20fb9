// The parts of HttpClient that do not depend on how a transfer travels: the request verbs, the
// header checks, cancelling, failing and handing finished answers to their callbacks. The back end
// (http.cpp with curl, web/web_http.cpp with the browser's fetch) starts, advances and releases
// transfers.
#include "engine/http.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/http_checks.h"
#include "engine/http_transfer.h"
#include "engine/log.h"

namespace eng {

namespace http_checks {

std::string UrlForLog(const std::string& url) {
  std::size_t cut = url.find_first_of("?#");
  std::string shown = cut == std::string::npos ? url : url.substr(0, cut) + "?...";
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

namespace {

bool IsTokenChar(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string CheckHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return "empty header name";
  for (unsigned char c : name) {
    if (!IsTokenChar(c)) return Format("invalid character in header name \"{0}\"", name);
  }
  for (unsigned char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return Format("invalid character in value of header \"{0}\"", name);
  }
  return {};
}

}  // namespace http_checks

HttpRequestId HttpClient::Get(const std::string& url, const HttpHeaders& headers, HttpCallback callback) {
  return Start("GET", url, headers, nullptr, std::move(callback));
}

HttpRequestId HttpClient::Post(const std::string& url, const HttpHeaders& headers, const std::string& bodyUtf8,
                               HttpCallback callback) {
  return Start("POST", url, headers, &bodyUtf8, std::move(callback));
}

HttpRequestId HttpClient::Delete(const std::string& url, const HttpHeaders& headers, HttpCallback callback) {
  return Start("DELETE", url, headers, nullptr, std::move(callback));
}

HttpClient::Transfer& HttpClient::Track(std::unique_ptr<Transfer> owned, const char* method, const std::string& url,
                                       HttpCallback callback) {
  Transfer& t = *owned;
  t.id = _nextId++;
  t.method = method;
  t.url = url;
  t.callback = std::move(callback);
  t.limit = _settings.maxResponseBytes;
  _transfers.emplace(t.id, std::move(owned));
  return t;
}

bool HttpClient::Cancel(HttpRequestId id) {
  auto it = _transfers.find(id);
  if (it == _transfers.end()) return false;
  Release(*it->second);
  _transfers.erase(it);
  return true;
}

void HttpClient::RunFinished() {
  // Requests finished before this call are taken out before any callback runs, so a callback that
  // starts or cancels requests changes only what a later Poll() sees.
  std::vector<HttpRequestId> ready;
  ready.swap(_ready);
  for (HttpRequestId id : ready) {
    auto it = _transfers.find(id);
    if (it == _transfers.end()) continue;  // cancelled by an earlier callback
    std::unique_ptr<Transfer> t = std::move(it->second);
    _transfers.erase(it);
    if (t->callback) t->callback(t->response);
  }
}

void HttpClient::Fail(Transfer& t, const std::string& error) {
  Release(t);
  t.response.ok = false;
  t.response.body.clear();
  t.response.error = error;
  Log::warn("HTTP {0} {1} failed: {2}", t.method, http_checks::UrlForLog(t.url), error);
  _ready.push_back(t.id);
}

}  // namespace eng
