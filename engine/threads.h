#pragma once
// Whether this build can start threads. The browser build runs on the page's one thread (threads
// there would need every library rebuilt and the page served cross-origin isolated).

namespace eng {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreadsAvailable = false;
#else
inline constexpr bool kThreadsAvailable = true;
#endif

// For a thread whose work can wait (making sounds that play on a later tap): where cores are short
// at start, the main thread and the window system go first. Call it on the thread itself; it does
// nothing where threads or priorities are not to be had.
void LowerThisThreadsPriority();

}  // namespace eng
