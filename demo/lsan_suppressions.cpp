// lsan_suppressions.cpp: leaks that the leak checker of the sanitizer build is not to report, because
// they lie in system libraries that SDL loads for a window (the D-Bus client keeps its connection data
// to the end of the process).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
