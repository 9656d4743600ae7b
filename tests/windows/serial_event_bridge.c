/* Loaded into a program under Wine by with-serial-bridge.exe, never installed: Wine 8.0's
 * WaitCommEvent never reports its completion to an I/O completion port. It polls the
 * line in a thread of its own and only sets the OVERLAPPED's event, and without an event
 * it waits inside the call. QSerialPort binds the port to a completion port and waits
 * for EV_RXCHAR with an OVERLAPPED that has no event, so under Wine it never hears of a
 * byte arriving. This library stands in for WaitCommEvent on handles bound to a
 * completion port, as Windows behaves: the call returns ERROR_IO_PENDING and, once bytes
 * wait in the input queue, the completion is posted to the handle's port with its key.
 * Writing stays Wine's own, and so does reading whenever bytes wait to be read. */
// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on
#include <string.h>
#include <wchar.h>

typedef BOOL(WINAPI* WaitCommEventFunction)(HANDLE, LPDWORD, LPOVERLAPPED);
typedef HANDLE(WINAPI* CreateIoCompletionPortFunction)(HANDLE, HANDLE, ULONG_PTR, DWORD);
typedef BOOL(WINAPI* CancelIoFunction)(HANDLE);
typedef BOOL(WINAPI* ReadFileFunction)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);

static WaitCommEventFunction realWaitCommEvent;
static CreateIoCompletionPortFunction realCreateIoCompletionPort;
static CancelIoFunction realCancelIo;
static ReadFileFunction realReadFile;

enum { kMaxBindings = 64 };

/* A handle bound to a completion port, and the generation of its waits: CancelIo and a
 * new binding end every wait started before. */
struct Binding {
    HANDLE file;
    HANDLE port;
    ULONG_PTR key;
    LONG generation;
};

static struct Binding bindings[kMaxBindings];
static CRITICAL_SECTION lock;

static struct Binding* findBinding(HANDLE file) {
    for (int i = 0; i < kMaxBindings; ++i)
        if (bindings[i].file == file) return &bindings[i];
    return NULL;
}

struct Wait {
    HANDLE file;
    HANDLE port;
    ULONG_PTR key;
    LONG generation;
    DWORD* events;
    OVERLAPPED* overlapped;
};

static BOOL stillWanted(const struct Wait* wait) {
    EnterCriticalSection(&lock);
    const struct Binding* binding = findBinding(wait->file);
    const BOOL wanted =
        binding && binding->port == wait->port && binding->generation == wait->generation;
    LeaveCriticalSection(&lock);
    return wanted;
}

static DWORD WINAPI watchInput(void* argument) {
    struct Wait wait = *(struct Wait*)argument;
    HeapFree(GetProcessHeap(), 0, argument);
    /* Until bytes wait in the input queue, or the line hangs up: then the wait ends with
     * no event and the program's next read meets the hangup. */
    DWORD events = 0;
    for (;;) {
        if (!stillWanted(&wait)) return 0;
        COMSTAT status;
        DWORD errors = 0;
        if (!ClearCommError(wait.file, &errors, &status)) break;
        if (status.cbInQue > 0) {
            events = EV_RXCHAR;
            break;
        }
        Sleep(2);
    }
    if (!stillWanted(&wait)) return 0;
    *wait.events = events;
    wait.overlapped->Internal = 0;
    wait.overlapped->InternalHigh = sizeof(DWORD);
    PostQueuedCompletionStatus(wait.port, sizeof(DWORD), wait.key, wait.overlapped);
    return 0;
}

static BOOL WINAPI bridgedWaitCommEvent(HANDLE file, LPDWORD events, LPOVERLAPPED overlapped) {
    DWORD mask = 0;
    if (!overlapped || overlapped->hEvent || !GetCommMask(file, &mask) || mask != EV_RXCHAR)
        return realWaitCommEvent(file, events, overlapped);
    EnterCriticalSection(&lock);
    const struct Binding* binding = findBinding(file);
    struct Wait* wait = NULL;
    if (binding) {
        wait = HeapAlloc(GetProcessHeap(), 0, sizeof *wait);
        if (wait) {
            wait->file = file;
            wait->port = binding->port;
            wait->key = binding->key;
            wait->generation = binding->generation;
            wait->events = events;
            wait->overlapped = overlapped;
        }
    }
    LeaveCriticalSection(&lock);
    if (!binding) return realWaitCommEvent(file, events, overlapped);
    HANDLE thread = wait ? CreateThread(NULL, 0, watchInput, wait, 0, NULL) : NULL;
    if (!thread) {
        HeapFree(GetProcessHeap(), 0, wait);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    CloseHandle(thread);
    overlapped->Internal = (ULONG_PTR)STATUS_PENDING;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

static HANDLE WINAPI bridgedCreateIoCompletionPort(HANDLE file, HANDLE port, ULONG_PTR key,
                                                   DWORD threads) {
    const HANDLE result = realCreateIoCompletionPort(file, port, key, threads);
    if (result && file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_CHAR) {
        EnterCriticalSection(&lock);
        struct Binding* binding = findBinding(file);
        if (!binding) binding = findBinding(NULL);
        if (binding) {
            binding->file = file;
            binding->port = result;
            binding->key = key;
            ++binding->generation;
        }
        LeaveCriticalSection(&lock);
    }
    return result;
}

static BOOL WINAPI bridgedCancelIo(HANDLE file) {
    EnterCriticalSection(&lock);
    struct Binding* binding = findBinding(file);
    if (binding) {
        /* The handle is about to close: its value may come back for another port. */
        binding->file = NULL;
        ++binding->generation;
    }
    LeaveCriticalSection(&lock);
    return realCancelIo(file);
}

/* A read with the timeouts QSerialPort sets (interval MAXDWORD, no totals) returns at
 * once on Windows, with the bytes already received, even none, and fails once the device
 * is removed. Wine 8.0 leaves such a read of an empty pseudo-terminal pending, for ever
 * once the line has hung up. */
static BOOL WINAPI bridgedReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done,
                                   LPOVERLAPPED overlapped) {
    EnterCriticalSection(&lock);
    const struct Binding* binding = findBinding(file);
    const HANDLE port = binding ? binding->port : NULL;
    const ULONG_PTR key = binding ? binding->key : 0;
    LeaveCriticalSection(&lock);
    COMMTIMEOUTS timeouts;
    if (!port || !overlapped || overlapped->hEvent || !GetCommTimeouts(file, &timeouts) ||
        timeouts.ReadIntervalTimeout != MAXDWORD || timeouts.ReadTotalTimeoutMultiplier ||
        timeouts.ReadTotalTimeoutConstant)
        return realReadFile(file, buffer, size, done, overlapped);
    COMSTAT status;
    DWORD errors = 0;
    if (!ClearCommError(file, &errors, &status)) {
        SetLastError(ERROR_DEVICE_REMOVED);
        return FALSE;
    }
    if (status.cbInQue > 0) return realReadFile(file, buffer, size, done, overlapped);
    overlapped->Internal = 0;
    overlapped->InternalHigh = 0;
    PostQueuedCompletionStatus(port, 0, key, overlapped);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

static void patchImports(HMODULE module) {
    BYTE* base = (BYTE*)module;
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return;
    for (const IMAGE_IMPORT_DESCRIPTOR* d =
             (const IMAGE_IMPORT_DESCRIPTOR*)(base + imports.VirtualAddress);
         d->Name; ++d) {
        if (!d->OriginalFirstThunk) continue;
        const IMAGE_THUNK_DATA* names = (const IMAGE_THUNK_DATA*)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name =
                (const char*)((const IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData))->Name;
            void* replacement = NULL;
            if (!strcmp(name, "WaitCommEvent"))
                replacement = (void*)bridgedWaitCommEvent;
            else if (!strcmp(name, "CreateIoCompletionPort"))
                replacement = (void*)bridgedCreateIoCompletionPort;
            else if (!strcmp(name, "CancelIo"))
                replacement = (void*)bridgedCancelIo;
            else if (!strcmp(name, "ReadFile"))
                replacement = (void*)bridgedReadFile;
            if (!replacement) continue;
            DWORD old;
            if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                               &old)) {
                slots->u1.Function = (ULONG_PTR)replacement;
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            }
        }
    }
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    DisableThreadLibraryCalls(self);
    InitializeCriticalSection(&lock);
    /* From kernelbase, where Wine implements them: kernel32's own entries may call
     * through its import table, which is patched below. */
    HMODULE kernel32 = GetModuleHandleA("kernelbase.dll");
    if (!kernel32) kernel32 = GetModuleHandleA("kernel32.dll");
    realWaitCommEvent = (WaitCommEventFunction)(void*)GetProcAddress(kernel32, "WaitCommEvent");
    realCreateIoCompletionPort =
        (CreateIoCompletionPortFunction)(void*)GetProcAddress(kernel32, "CreateIoCompletionPort");
    realCancelIo = (CancelIoFunction)(void*)GetProcAddress(kernel32, "CancelIo");
    realReadFile = (ReadFileFunction)(void*)GetProcAddress(kernel32, "ReadFile");
    if (!realWaitCommEvent || !realCreateIoCompletionPort || !realCancelIo || !realReadFile)
        return TRUE;
    HMODULE modules[256];
    DWORD needed = 0;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed)) return TRUE;
    /* The program's own modules only, not Wine's. */
    wchar_t system[MAX_PATH];
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
    for (DWORD i = 0; i < needed / sizeof modules[0] && i < 256; ++i) {
        wchar_t path[MAX_PATH];
        if (modules[i] == self || !GetModuleFileNameW(modules[i], path, MAX_PATH)) continue;
        if (systemLength && !_wcsnicmp(path, system, systemLength)) continue;
        patchImports(modules[i]);
    }
    return TRUE;
}
