// fontconfig keeps the font lists and patterns it has built for the life of
// the process and never frees them at exit; the leak checker of address
// sanitizer builds would report them after every test program that draws text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }
