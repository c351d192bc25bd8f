// Under LeakSanitizer (the ASan build): Qt's xcb platform asks for the session bus, and libdbus,
// a system library, keeps a buffer it never frees when there is none. The runtime reads this
// list; other builds never call it. Linked into the test programs that run on a real X server.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
