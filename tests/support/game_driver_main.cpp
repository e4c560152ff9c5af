// The entry of a test driver DLL: gta_sa.exe loads the DLL and calls gameMain, which runs the
// DLL's doctest cases inside the game-shaped process.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "log/log_file.h"

extern "C" __declspec(dllexport) int __cdecl gameMain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; i++) arguments.push_back(toUtf8(argv[i]));
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    doctest::Context context(static_cast<int>(pointers.size()), pointers.data());
    return context.run();
}
