#pragma once
// Whether this build can start threads. The browser build runs on the page's one thread (threads
// there would need every library rebuilt and the page served cross-origin isolated).

namespace eng {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreadsAvailable = false;
#else
inline constexpr bool kThreadsAvailable = true;
#endif

}  // namespace eng
