// The C++ runtime's default terminate handler prints the demangled type of an uncaught exception to
// standard error before it aborts. A plug-in inside the game has no console to print to, and that
// handler pulls the demangler and the C library's whole printf machinery into the DLL (about a
// quarter of its size). This one only aborts. It is linked into the DLL itself, ahead of the
// runtime libraries, so the runtime's own is never taken.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx
