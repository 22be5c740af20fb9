#pragma once
// The HTTP client's library, opened while the game starts instead of by the program loader: libcurl
// and the libraries it brings (TLS, HTTP/2, IDN, SSH, LDAP, Kerberos, compression: two dozen) would
// otherwise all be mapped and relocated before main() runs, on the way to the first frame. Opened on
// a thread of its own, it loads while the window opens. For http.cpp only.
#include <curl/curl.h>

#include <string>

namespace eng::curl_library {

// The functions the client calls, found in the library by name.
struct Api {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_setopt) multi_setopt = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_strerror) multi_strerror = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_strerror) url_strerror = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
};

// Starts opening the library on a thread of its own; later calls do nothing.
void BeginLoading();

// The library's functions once it is open and set up (waiting for that if it is still loading), or
// null when it cannot be had; `why` then says why.
const Api* Wait(std::string* why = nullptr);

}  // namespace eng::curl_library
