// HttpClient for the page: the browser's fetch (through emscripten_fetch) instead of curl. The
// browser answers between frames; answers wait in a list until Poll(), so callbacks run where the
// game expects them, as on every other platform.
#include "engine/http.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/http_checks.h"
#include "engine/http_transfer.h"
#include "engine/log.h"

namespace eng {

namespace {

std::string CheckUrl(const std::string& url) {
  if (url.empty()) return "empty URL";
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return "URL contains a space or control character";
  }
  std::string lower = http_checks::Lower(url.substr(0, 8));
  const bool http = lower.rfind("http://", 0) == 0 && url.size() > 7;
  const bool https = lower.rfind("https://", 0) == 0 && url.size() > 8;
  if (!http && !https) {
    std::size_t colon = url.find(':');
    if (colon == std::string::npos) return "URL has no scheme";
    return Format("scheme \"{0}\" is not allowed, only http and https", http_checks::Lower(url.substr(0, colon)));
  }
  return {};
}

}  // namespace

// The link from a request in the browser back to its transfer. A fetch is never closed while the
// browser still works on it (this version of emscripten_fetch would write its late answer into freed
// memory), so a cancelled transfer or a destroyed client only cuts the link, and the answer, when
// it comes, closes the fetch and goes nowhere.
struct FetchTag {
  HttpClient* client = nullptr;
  HttpRequestId id = 0;
};

struct HttpClient::BackendTransfer final : HttpClient::Transfer {
  // Name, value, ..., null: the form emscripten_fetch reads them in.
  std::vector<std::string> headerText;
  std::vector<const char*> headerPointers;
  FetchTag* tag = nullptr;  // while the browser works on the request
};

namespace {

void CloseFinished(emscripten_fetch_t* f) {
  f->__attributes.onsuccess = nullptr;
  f->__attributes.onerror = nullptr;
  f->userData = nullptr;
  emscripten_fetch_close(f);
}

}  // namespace

// The browser's fetch is always there.
void HttpClient::LoadAhead() {}

HttpClient::HttpClient(HttpSettings settings) : _settings(std::move(settings)) {}

HttpClient::~HttpClient() {
  for (auto& [id, transfer] : _transfers) Release(*transfer);
  _transfers.clear();
}

HttpRequestId HttpClient::Start(const char* method, const std::string& url, const HttpHeaders& headers,
                                const std::string* body, HttpCallback callback) {
  auto& t = static_cast<BackendTransfer&>(Track(std::make_unique<BackendTransfer>(), method, url, std::move(callback)));

  if (std::string problem = CheckUrl(url); !problem.empty()) {
    Fail(t, problem);
    return t.id;
  }
  bool hasContentType = false;
  for (const auto& [name, value] : headers) {
    if (std::string problem = http_checks::CheckHeader(name, value); !problem.empty()) {
      Fail(t, problem);
      return t.id;
    }
    if (http_checks::Lower(name) == "content-type") hasContentType = true;
    t.headerText.push_back(name);
    t.headerText.push_back(value);
  }
  if (body) {
    t.requestBody = *body;
    if (!hasContentType) {
      t.headerText.emplace_back("Content-Type");
      t.headerText.emplace_back("application/json; charset=utf-8");
    }
  }
  for (const std::string& h : t.headerText) t.headerPointers.push_back(h.c_str());
  t.headerPointers.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, method, sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
  // The connection phase is the browser's; the whole request has one limit.
  attr.timeoutMSecs = static_cast<unsigned long>(std::max(1L, _settings.totalTimeoutMs));
  attr.requestHeaders = t.headerPointers.data();
  if (body) {
    attr.requestData = t.requestBody.data();
    attr.requestDataSize = t.requestBody.size();
  }
  t.tag = new FetchTag{this, t.id};
  attr.userData = t.tag;
  // Runs from the browser's event loop, between frames; the answer waits for Poll().
  auto done = [](emscripten_fetch_t* f) {
    auto* tag = static_cast<FetchTag*>(f->userData);
    HttpClient* client = tag != nullptr ? tag->client : nullptr;
    const HttpRequestId id = tag != nullptr ? tag->id : 0;
    delete tag;
    if (client == nullptr || client->_transfers.count(id) == 0) {
      CloseFinished(f);
      return;
    }
    auto& t = static_cast<BackendTransfer&>(*client->_transfers.at(id));
    t.tag = nullptr;
    // An answer has a status; 0 means none came: no connection, or the time limit passed.
    const long status = f->status;
    if (status == 0) {
      CloseFinished(f);
      client->Fail(t, "no answer (the connection failed or timed out)");
      return;
    }
    if (static_cast<std::size_t>(f->numBytes) > t.limit) {
      CloseFinished(f);
      t.response.status = status;
      client->Fail(t, Format("response larger than the limit of {0} bytes", t.limit));
      return;
    }
    t.response.ok = true;
    t.response.status = status;
    if (f->data != nullptr && f->numBytes > 0) t.response.body.assign(f->data, static_cast<std::size_t>(f->numBytes));
    CloseFinished(f);
    client->_ready.push_back(t.id);
  };
  attr.onsuccess = done;
  attr.onerror = done;
  if (emscripten_fetch(&attr, url.c_str()) == nullptr) {
    delete t.tag;
    t.tag = nullptr;
    Fail(t, "the browser refused to start the request");
  }
  return t.id;
}

void HttpClient::Poll() { RunFinished(); }

void HttpClient::Release(Transfer& transfer) {
  auto& t = static_cast<BackendTransfer&>(transfer);
  if (t.tag != nullptr) {
    t.tag->client = nullptr;
    t.tag = nullptr;
  }
}

}  // namespace eng
