/* Prints, as one JSON line per process, what Windows says of each running process with the given
   executable name (gta_sa.exe unless named): its handle count and private bytes. Run under Wine in
   the game's own prefix (scripts/soak.sh builds it with MinGW). Under Wine 8, GetProcessHandleCount
   and PrivateUsage read 0 for another process, so:
   - handles: the system's process list (NtQuerySystemInformation), the Wine server's own count of
     the process's handle table;
   - private bytes: the process's committed private memory, summed region by region
     (VirtualQueryEx), which is what "private bytes" counts on Windows; under an emulated CPU the
     Linux process's own figures hold the emulator's memory too.
   workingSet and pagefileUsage are the Linux side's figures, as Wine reports them. */
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tlhelp32.h>
#include <winternl.h>

typedef NTSTATUS (NTAPI *QuerySystemInformation)(ULONG, PVOID, ULONG, PULONG);

/* SYSTEM_PROCESS_INFORMATION up to the members read here (32-bit layout). */
typedef struct {
    ULONG NextEntryOffset;
    ULONG NumberOfThreads;
    BYTE Reserved[48];
    UNICODE_STRING ImageName;
    LONG BasePriority;
    HANDLE UniqueProcessId;
    HANDLE InheritedFromUniqueProcessId;
    ULONG HandleCount;
} ProcessEntry;

#define SYSTEM_PROCESS_INFORMATION_CLASS 5

/* The handle count the system's process list gives the process, or -1. */
static long handleCount(DWORD pid)
{
    QuerySystemInformation query = (QuerySystemInformation)(void (*)(void))GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
    ULONG size = 1 << 20;
    long count = -1;
    BYTE *list;
    if (!query) return -1;
    for (;;) {
        ULONG needed = 0;
        NTSTATUS status;
        list = malloc(size);
        if (!list) return -1;
        status = query(SYSTEM_PROCESS_INFORMATION_CLASS, list, size, &needed);
        if (status == 0) break;
        free(list);
        if (size >= (64u << 20)) return -1;
        size *= 2;
    }
    for (ProcessEntry *entry = (ProcessEntry *)list;; entry = (ProcessEntry *)((BYTE *)entry + entry->NextEntryOffset)) {
        if ((DWORD)(ULONG_PTR)entry->UniqueProcessId == pid) {
            count = (long)entry->HandleCount;
            break;
        }
        if (!entry->NextEntryOffset) break;
    }
    free(list);
    return count;
}

/* The process's committed private memory in bytes. */
static unsigned long long privateBytes(HANDLE process)
{
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (BYTE *at = 0; VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;) {
        BYTE *next = (BYTE *)region.BaseAddress + region.RegionSize;
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

int main(int argc, char **argv)
{
    const char *name = argc > 1 ? argv[1] : "gta_sa.exe";
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    int found = 0;
    if (snapshot == INVALID_HANDLE_VALUE) return 2;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (_stricmp(entry.szExeFile, name) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
        PROCESS_MEMORY_COUNTERS memory;
        unsigned long long bytes = 0;
        memset(&memory, 0, sizeof memory);
        memory.cb = sizeof memory;
        if (process) {
            bytes = privateBytes(process);
            GetProcessMemoryInfo(process, &memory, sizeof memory);
            CloseHandle(process);
        }
        printf("{\"pid\":%lu,\"threads\":%lu,\"handles\":%ld,\"privateBytes\":%llu,\"workingSet\":%lu,\"pagefileUsage\":%lu}\n",
               (unsigned long)entry.th32ProcessID, (unsigned long)entry.cntThreads, handleCount(entry.th32ProcessID),
               bytes, (unsigned long)memory.WorkingSetSize, (unsigned long)memory.PagefileUsage);
        found++;
    }
    CloseHandle(snapshot);
    fflush(stdout);
    return found ? 0 : 1;
}
