// Leak checking (address sanitizer builds), linked into every test program:
// fontconfig keeps the font lists and caches Pango builds for the life of the
// process and never frees them at exit, by design; nothing of ours is
// allocated inside it. Without this, every program that draws text would end
// with a leak report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
