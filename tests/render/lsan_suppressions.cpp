// SDL opens a D-Bus connection when sound or a window starts (thread priorities, screensaver) and
// libdbus never frees its buffer; the sanitizer build's leak checker is told that one is not ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
