// Leak checking (address sanitizer builds): fontconfig keeps the font caches
// Pango builds for the whole process, by design; nothing of ours is allocated
// inside it. The start page paints text, so every window test meets them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
