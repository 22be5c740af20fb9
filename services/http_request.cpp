/*
 * Sends all requests through one helper and brings each answer to HandleResponse, which decides on
 * success, logs the outcome and only then calls the caller back. The answer may come after the
 * sending method has returned, so the request and the callback are kept inside the completion
 * handler.
 */
#include "services/http_request.h"

#include <utility>

#include "engine/log.h"

namespace {

// The limit counts bytes, not characters: 1024 bytes are quoted whole, 1025 lose the last one and
// gain "...". A multi-byte character can be cut in half.
std::string Quoted(const std::string& body) {
  if (body.size() <= HTTP::kLoggedBodyBytes) return body;
  return body.substr(0, HTTP::kLoggedBodyBytes) + "...";
}

void Send(eng::HttpClient& client, HTTP::Request request, const eng::HttpHeaders& headers, bool withBody,
          HTTP::Callback callback) {
  // The request is copied, not moved, because its URL and body are still read below to send it.
  auto done = [request, callback = std::move(callback)](const eng::HttpResponse& response) {
    HTTP::HandleResponse(request, response, callback);
  };
  if (request.method == "POST") {
    client.Post(request.url, headers, withBody ? request.body : std::string(), std::move(done));
  } else if (request.method == "DELETE") {
    client.Delete(request.url, headers, std::move(done));
  } else {
    client.Get(request.url, headers, std::move(done));
  }
}

}  // namespace

void HTTP::Post(eng::HttpClient& client, const std::string& url, const std::optional<std::string>& data,
                const eng::HttpHeaders& extraHeaders, Callback callback) {
  Request request{"POST", url, data.value_or("")};
  if (debug) eng::Log::info("Making HTTP POST request. Url: {0}\nData: {1}", url, request.body);
  eng::HttpHeaders headers{{"Content-Type", kJsonContentType}};
  headers.insert(headers.end(), extraHeaders.begin(), extraHeaders.end());
  Send(client, std::move(request), headers, data.has_value(), std::move(callback));
}

void HTTP::Get(eng::HttpClient& client, const std::string& url, Callback callback) {
  if (debug) eng::Log::info("Making HTTP GET request. Url: {0}", url);
  Send(client, Request{"GET", url, ""}, {}, false, std::move(callback));
}

void HTTP::Delete(eng::HttpClient& client, const std::string& url, const eng::HttpHeaders& extraHeaders,
                  Callback callback) {
  if (debug) eng::Log::info("Making HTTP DELETE request. Url: {0}", url);
  Send(client, Request{"DELETE", url, ""}, extraHeaders, false, std::move(callback));
}

bool HTTP::HandleResponse(const Request& request, const eng::HttpResponse& response, const Callback& callback) {
  // Other 2xx answers, such as 201 or 204, count as failures too.
  bool success = response.ok && response.status == 200;
  if (!success) {
    std::string exception = response.error;
    // The client's own error text comes first. Only an answer that arrived without one is
    // described by its status, for example "status 404".
    if (exception.empty() && response.ok) exception = "status " + std::to_string(response.status);
    eng::Log::error("HTTP Request failed.\nUrl:{0}\nResponse data: {1}\nException: {2}", request.url,
                    Quoted(response.body), exception);
  } else if (debug) {
    eng::Log::info("HTTP Request succeeded.\nUrl: {0}", request.url);
  }
  if (callback) callback(success, request, response);
  return success;
}
