#include "engine/curl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <future>
#include <mutex>
#include <system_error>

#include "engine/log.h"

namespace eng::curl_library {

namespace {

// The system's library by its soname, the ABI the headers we build with describe; never a path from
// settings or the environment beyond the loader's own search.
constexpr const char* kSoname = "libcurl.so.4";

struct Loaded {
  Api api;
  bool ok = false;
  std::string why;
};

template <typename F>
bool Find(void* handle, const char* name, F& out, std::string& why) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    if (why.empty()) why = Format("{0} has no {1} (libcurl 7.85 or newer is needed)", kSoname, name);
    return false;
  }
  out = reinterpret_cast<F>(symbol);
  return true;
}

Loaded Load() {
  Loaded l;
  // Never closed: transfers and curl's own global state live until the process ends.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    l.why = Format("{0} could not be loaded ({1}); install libcurl4", kSoname, error ? error : "unknown error");
    return l;
  }
  Api& a = l.api;
  bool all = Find(handle, "curl_global_init", a.global_init, l.why);
  all = Find(handle, "curl_multi_init", a.multi_init, l.why) && all;
  all = Find(handle, "curl_multi_setopt", a.multi_setopt, l.why) && all;
  all = Find(handle, "curl_multi_cleanup", a.multi_cleanup, l.why) && all;
  all = Find(handle, "curl_multi_add_handle", a.multi_add_handle, l.why) && all;
  all = Find(handle, "curl_multi_remove_handle", a.multi_remove_handle, l.why) && all;
  all = Find(handle, "curl_multi_perform", a.multi_perform, l.why) && all;
  all = Find(handle, "curl_multi_info_read", a.multi_info_read, l.why) && all;
  all = Find(handle, "curl_multi_strerror", a.multi_strerror, l.why) && all;
  all = Find(handle, "curl_easy_init", a.easy_init, l.why) && all;
  all = Find(handle, "curl_easy_setopt", a.easy_setopt, l.why) && all;
  all = Find(handle, "curl_easy_getinfo", a.easy_getinfo, l.why) && all;
  all = Find(handle, "curl_easy_cleanup", a.easy_cleanup, l.why) && all;
  all = Find(handle, "curl_easy_strerror", a.easy_strerror, l.why) && all;
  all = Find(handle, "curl_slist_append", a.slist_append, l.why) && all;
  all = Find(handle, "curl_slist_free_all", a.slist_free_all, l.why) && all;
  all = Find(handle, "curl_url", a.url, l.why) && all;
  all = Find(handle, "curl_url_set", a.url_set, l.why) && all;
  all = Find(handle, "curl_url_get", a.url_get, l.why) && all;
  all = Find(handle, "curl_url_strerror", a.url_strerror, l.why) && all;
  all = Find(handle, "curl_url_cleanup", a.url_cleanup, l.why) && all;
  all = Find(handle, "curl_free", a.free, l.why) && all;
  if (!all) return l;
  // Not safe to race with any other curl call: it runs here, before anyone can see the functions,
  // and is never undone, since other code in the process may still use curl at exit.
  if (const CURLcode rc = a.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    l.why = Format("{0} could not be set up ({1})", kSoname, a.easy_strerror(rc));
    return l;
  }
  l.ok = true;
  return l;
}

std::mutex& StateMutex() {
  static std::mutex m;
  return m;
}

// Never destroyed: a client that outlives the statics of this file still releases its transfers.
std::shared_future<Loaded>& State() {
  static auto* state = new std::shared_future<Loaded>();
  return *state;
}

std::atomic<const Api*> ready{nullptr};

}  // namespace

void BeginLoading() {
  std::lock_guard<std::mutex> lock(StateMutex());
  std::shared_future<Loaded>& state = State();
  if (state.valid()) return;
  try {
    state = std::async(std::launch::async, Load).share();
  } catch (const std::system_error&) {
    // No thread to be had: it is opened by the first call that needs it.
    state = std::async(std::launch::deferred, Load).share();
  }
}

const Api* Wait(std::string* why) {
  if (const Api* api = ready.load(std::memory_order_acquire)) return api;
  BeginLoading();
  std::shared_future<Loaded> state;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    state = State();
  }
  const Loaded& loaded = state.get();
  if (!loaded.ok) {
    if (why) *why = loaded.why;
    return nullptr;
  }
  ready.store(&loaded.api, std::memory_order_release);
  return &loaded.api;
}

}  // namespace eng::curl_library
