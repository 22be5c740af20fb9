#pragma once
// The level-service client's requests: sent on an HTTP client, logged, and each answer turned into a
// success flag.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/http.h"

// Sends GET, POST and DELETE requests on a client, logs them and turns each answer into a success
// flag: success is an answer with status 200, nothing else.
class HTTP {
 public:
  struct Request {
    std::string method;
    std::string url;
    std::string body;  // empty when none was sent
  };
  using Callback = std::function<void(bool success, const Request& request, const eng::HttpResponse& response)>;

  // Logs every request before it is sent, and every success.
  static inline bool debug = true;
  // How much of a failed answer's body the error line quotes.
  static constexpr std::size_t kLoggedBodyBytes = 1024;
  static constexpr const char* kJsonContentType = "application/json; charset=UTF-8";

  // Every POST carries "Content-Type" (kJsonContentType), with or without a body. `extraHeaders` are
  // sent as well and never logged.
  static void Post(eng::HttpClient& client, const std::string& url, const std::optional<std::string>& data,
                   const eng::HttpHeaders& extraHeaders, Callback callback);
  static void Get(eng::HttpClient& client, const std::string& url, Callback callback);
  static void Delete(eng::HttpClient& client, const std::string& url, const eng::HttpHeaders& extraHeaders,
                     Callback callback);
  // Decides the flag, logs the outcome and calls `callback(success, request, response)`.
  static bool HandleResponse(const Request& request, const eng::HttpResponse& response, const Callback& callback);
};
