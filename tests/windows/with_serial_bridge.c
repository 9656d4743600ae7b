/* with-serial-bridge.exe PROGRAM [ARGUMENTS...]: runs PROGRAM under Wine with
 * serial_event_bridge.dll (beside this launcher) loaded into it before its first
 * instruction, and ends with PROGRAM's exit status. Standard input, output and error and
 * the console are PROGRAM's own. Ctrl+C belongs to PROGRAM: the launcher only waits. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static BOOL WINAPI ignoreControl(DWORD event) {
    (void)event;
    return TRUE;
}

/* The command line after this launcher's own name, as it was given. */
static wchar_t* programCommandLine(void) {
    wchar_t* line = GetCommandLineW();
    BOOL quoted = FALSE;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"') quoted = !quoted;
        ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

int main(void) {
    wchar_t* line = programCommandLine();
    if (!*line) {
        fprintf(stderr, "with-serial-bridge: which program?\n");
        return 127;
    }
    wchar_t bridge[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, bridge, MAX_PATH);
    while (length > 0 && bridge[length - 1] != L'\\') --length;
    const wchar_t name[] = L"serial_event_bridge.dll";
    if (length + sizeof name / sizeof name[0] > MAX_PATH) return 127;
    wcscpy(bridge + length, name);
    SetConsoleCtrlHandler(ignoreControl, TRUE);

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL, &startup,
                        &process)) {
        fprintf(stderr, "with-serial-bridge: cannot start the program (%lu)\n", GetLastError());
        return 127;
    }
    /* LoadLibraryW in a thread of the suspended program: the library patches the program's
     * imports before the program's main thread runs. */
    const SIZE_T size = (wcslen(bridge) + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process.hProcess, NULL, size, MEM_COMMIT, PAGE_READWRITE);
    HANDLE loader = NULL;
    if (remote && WriteProcessMemory(process.hProcess, remote, bridge, size, NULL)) {
        const FARPROC loadLibrary =
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryW");
        loader = CreateRemoteThread(process.hProcess, NULL, 0,
                                    (LPTHREAD_START_ROUTINE)(void*)loadLibrary, remote, 0, NULL);
    }
    DWORD loaded = 0;
    if (loader) {
        WaitForSingleObject(loader, INFINITE);
        GetExitCodeThread(loader, &loaded);
        CloseHandle(loader);
    }
    if (!loaded) {
        fprintf(stderr, "with-serial-bridge: cannot load %ls into the program\n", bridge);
        TerminateProcess(process.hProcess, 127);
        return 127;
    }
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(process.hProcess, &status);
    return (int)status;
}
