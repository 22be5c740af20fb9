#pragma once
// A request as HttpClient keeps it, for the client's own files only: what every back end shares;
// each back end's HttpClient::BackendTransfer adds how the request travels.
#include <cstddef>
#include <string>

#include "engine/http.h"

namespace eng {

struct HttpClient::Transfer {
  virtual ~Transfer() = default;
  HttpRequestId id = 0;
  std::string method;
  std::string url;
  std::string requestBody;
  std::size_t limit = 0;
  HttpCallback callback;
  HttpResponse response;
};

}  // namespace eng
