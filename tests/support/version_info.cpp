// Prints the version resource of a file as Windows Explorer reads it (file properties, Details):
// one "Name=value" line for each string the release promises.
#include <windows.h>

#include <cstdio>
#include <vector>

// Exits with 2 on wrong usage, 1 when the file has no readable version resource, and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fwprintf(stderr, L"usage: version_info FILE\n");
        return 2;
    }
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, data.data())) {
        fwprintf(stderr, L"no version resource (error %lu)\n", GetLastError());
        return 1;
    }
    const wchar_t* NAMES[] = {L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion", L"OriginalFilename"};
    for (const wchar_t* name : NAMES) {
        wchar_t query[64];
        // Looks only in the one language and code-page block named in this path; a string kept
        // under another block prints empty.
        swprintf(query, 64, L"\\StringFileInfo\\040904B0\\%ls", name);
        wchar_t* value = nullptr;
        UINT length = 0;
        // A missing or zero-length string prints as "Name=".
        bool found = VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) && length > 0;
        wprintf(L"%ls=%ls\n", name, found ? value : L"");
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query gives the fixed block. Its version is printed as four 16-bit parts, with the
    // high word of each DWORD first.
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        wprintf(L"FixedFileVersion=%lu.%lu.%lu.%lu\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    }
    return 0;
}
