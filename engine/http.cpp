/*
 * Carries HttpClient's requests over curl's multi interface. Start checks a request, builds an
 * easy handle for it and adds it to the client's one multi handle. Poll lets curl move data
 * without blocking, during which WriteBody fills the response, then passes each completed handle
 * to Finish. Finish and Fail release the curl objects and put the id in _ready, and RunFinished,
 * the last step of Poll, runs the callbacks. A request that fails inside Start therefore reports
 * on the same path as one that fails on the network.
 */
#include "engine/http.h"

#include "engine/curl_library.h"
#include "engine/http_checks.h"
#include "engine/http_transfer.h"
#include "engine/log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace eng {

namespace {

// The library's functions: null when it could not be loaded (the reason has been logged once).
const curl_library::Api* Curl() {
  std::string why;
  const curl_library::Api* api = curl_library::Wait(&why);
  static std::once_flag logged;
  if (api == nullptr) std::call_once(logged, [&] { Log::error("HTTP: {0}", why); });
  return api;
}

// Only where a client has its multi handle: the library is open then.
const curl_library::Api& Lib() { return *curl_library::Wait(); }

CURLM* Multi(void* handle) { return static_cast<CURLM*>(handle); }

// Returns an empty string when the URL may be fetched, else why not.
std::string CheckUrl(const curl_library::Api& c, const std::string& url) {
  if (url.empty()) return "empty URL";
  // curl takes the URL as a C string and would stop at the NUL, fetching something shorter than
  // the caller passed.
  if (url.find('\0') != std::string::npos) return "URL contains a NUL byte";
  CURLU* parsed = c.url();
  if (!parsed) return "out of memory";
  std::string problem;
  CURLUcode rc = c.url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    problem = Format("invalid URL ({0})", c.url_strerror(rc));
  } else {
    char* scheme = nullptr;
    if (c.url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
      problem = "URL has no scheme";
    } else {
      std::string s = http_checks::Lower(scheme);
      if (s != "http" && s != "https") problem = Format("scheme \"{0}\" is not allowed, only http and https", s);
    }
    // The string was allocated by curl and must go back through curl's own free; it is still null
    // when url_get failed, which curl accepts.
    c.free(scheme);
  }
  c.url_cleanup(parsed);
  return problem;
}

}  // namespace

// curl keeps raw pointers to this object and its buffers, so it must stay at one address while the
// easy handle lives. Its destructor frees neither handle nor header list: Release has to run
// before it is destroyed.
struct HttpClient::BackendTransfer final : HttpClient::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // Set by WriteBody so that Finish can tell an oversized body from other write errors.
  bool tooLarge = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

std::size_t HttpClient::WriteBody(char* data, std::size_t size, std::size_t count, void* transfer) {
  auto* t = static_cast<BackendTransfer*>(transfer);
  size_t n = size * count;
  // Compares with the room left instead of adding sizes, so nothing can wrap: with a limit of 100
  // and 90 bytes stored, a piece of 10 fits and one of 11 stops the transfer.
  if (n > t->limit - std::min(t->limit, t->response.body.size())) {
    t->tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->response.body.append(data, n);
  return n;
}

void HttpClient::LoadAhead() { curl_library::BeginLoading(); }

HttpClient::HttpClient(HttpSettings settings) {
  if (const curl_library::Api* c = Curl()) _multi = c->multi_init();
  if (!_multi) Log::error("HTTP client could not be set up; every request will fail");
  // Comes after multi_init because the connection limit is set on the multi handle.
  setSettings(settings);
}

// The connection limit acts on the shared multi handle at once, while Start copies the other
// values into each new transfer. At least 1 is passed, as curl reads 0 as no limit.
void HttpClient::setSettings(const HttpSettings& settings) {
  _settings = settings;
  if (_multi)
    Lib().multi_setopt(Multi(_multi), CURLMOPT_MAX_HOST_CONNECTIONS, std::max(1L, _settings.maxHostConnections));
}

HttpClient::~HttpClient() {
  // Easy handles have to leave the multi handle before it is cleaned up.
  for (auto& [id, transfer] : _transfers) Release(*transfer);
  _transfers.clear();
  if (_multi) Lib().multi_cleanup(Multi(_multi));
}

HttpRequestId HttpClient::Start(const char* method, const std::string& url, const HttpHeaders& headers,
                                const std::string* body, HttpCallback callback) {
  // Tracked before any check, so that each failure below has an id and a callback to report to.
  auto& t = static_cast<BackendTransfer&>(Track(std::make_unique<BackendTransfer>(), method, url, std::move(callback)));

  if (!_multi) {
    Fail(t, "HTTP client is not available");
    return t.id;
  }
  const curl_library::Api& c = Lib();
  if (std::string problem = CheckUrl(c, url); !problem.empty()) {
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
    // curl reads "X-Tag:" as an order to leave that header out; "X-Tag;" sends it with no value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    // On failure the old list stays intact and in t.headers, where Fail's call to Release frees
    // it.
    curl_slist* grown = c.slist_append(t.headers, line.c_str());
    if (!grown) {
      Fail(t, "out of memory");
      return t.id;
    }
    t.headers = grown;
  }
  if (body) {
    // CURLOPT_POSTFIELDS does not copy, so the body must live in the transfer, not in the caller's
    // string.
    t.requestBody = *body;
    // curl would otherwise wait for a 100-continue answer before sending larger bodies.
    const char* extra[] = {hasContentType ? nullptr : "Content-Type: application/json; charset=utf-8", "Expect:"};
    for (const char* line : extra) {
      if (!line) continue;
      curl_slist* grown = c.slist_append(t.headers, line);
      if (!grown) {
        Fail(t, "out of memory");
        return t.id;
      }
      t.headers = grown;
    }
  }

  t.easy = c.easy_init();
  if (!t.easy) {
    Fail(t, "out of memory");
    return t.id;
  }
  CURL* e = t.easy;
  c.easy_setopt(e, CURLOPT_URL, t.url.c_str());
  c.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is handed to the callback as it is (ok, status 302 for instance), so no URL is
  // fetched that CheckUrl has not seen.
  c.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  c.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  c.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!_settings.caBundlePath.empty()) c.easy_setopt(e, CURLOPT_CAINFO, _settings.caBundlePath.c_str());
  if (!_settings.useEnvironmentProxy) c.easy_setopt(e, CURLOPT_PROXY, "");
  // curl reads 0 as its own default here and as no time limit in the next option, hence the
  // minimum of 1 ms for both.
  c.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, _settings.connectTimeoutMs));
  c.easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, _settings.totalTimeoutMs));
  // Refuses early when the announced length is too large; WriteBody catches answers without one.
  c.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.limit));
  c.easy_setopt(e, CURLOPT_USERAGENT, _settings.userAgent.c_str());
  c.easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
  c.easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
  c.easy_setopt(e, CURLOPT_WRITEDATA, &t);
  c.easy_setopt(e, CURLOPT_PRIVATE, &t);
  if (t.headers) c.easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  if (body) {
    c.easy_setopt(e, CURLOPT_POST, 1L);
    // With an explicit size curl does not look for a terminating NUL, so a body containing one is
    // sent whole.
    c.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
    c.easy_setopt(e, CURLOPT_POSTFIELDS, t.requestBody.data());
  } else if (t.method != "GET") {
    c.easy_setopt(e, CURLOPT_CUSTOMREQUEST, method);
  }

  CURLMcode added = c.multi_add_handle(Multi(_multi), e);
  if (added != CURLM_OK) {
    // The handle never joined the multi handle, so it is cleaned up here; with easy null, Release
    // frees just the headers.
    c.easy_cleanup(e);
    t.easy = nullptr;
    Fail(t, Format("could not start transfer ({0})", c.multi_strerror(added)));
  }
  return t.id;
}

void HttpClient::Poll() {
  if (_multi) {
    const curl_library::Api& c = Lib();
    int running = 0;
    CURLMcode rc = c.multi_perform(Multi(_multi), &running);
    if (rc != CURLM_OK) Log::error("HTTP transfers could not advance: {0}", c.multi_strerror(rc));
    int queued = 0;
    while (CURLMsg* msg = c.multi_info_read(Multi(_multi), &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      BackendTransfer* t = nullptr;
      c.easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      // Finish destroys the easy handle and with it the message, so the result is read first and
      // msg is not used afterwards.
      if (t) Finish(*t, static_cast<int>(msg->data.result));
    }
  }

  // Runs without a multi handle too, or requests failed by Start would never get their callback.
  RunFinished();
}

void HttpClient::Finish(Transfer& transfer, int curlCode) {
  auto& t = static_cast<BackendTransfer&>(transfer);
  auto code = static_cast<CURLcode>(curlCode);
  const curl_library::Api& c = Lib();
  long status = 0;
  // Must be read before Release destroys the easy handle.
  c.easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  Release(t);
  if (code == CURLE_OK) {
    t.response.ok = true;
    t.response.status = status;
    _ready.push_back(t.id);
    return;
  }
  t.response.status = status;
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    Fail(t, Format("response larger than the limit of {0} bytes", t.limit));
    return;
  }
  std::string error = c.easy_strerror(code);
  if (t.errorBuffer[0] && error != t.errorBuffer) error += Format(" ({0})", t.errorBuffer);
  Fail(t, error);
}

// May run twice for one transfer, as when Finish goes on to Fail: the pointers are nulled, so the
// second call returns early.
void HttpClient::Release(Transfer& transfer) {
  auto& t = static_cast<BackendTransfer&>(transfer);
  if (!t.easy && !t.headers) return;
  // Only a client with its multi handle makes either.
  const curl_library::Api& c = Lib();
  if (t.easy) {
    if (_multi) c.multi_remove_handle(Multi(_multi), t.easy);
    c.easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  // Freed after the easy handle, which refers to the list without copying it.
  if (t.headers) {
    c.slist_free_all(t.headers);
    t.headers = nullptr;
  }
}

}  // namespace eng
