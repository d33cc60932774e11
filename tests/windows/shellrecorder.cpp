// tavrel-shell-recorder: stands in for the program the desktop opens a file with. Appends its
// command line's arguments, exactly as the ANSI command line holds them, as one line to the file
// named by TAVREL_SHELL_LOG, and ends.
#include <windows.h>

#include <string>

int main() {
    char log[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("TAVREL_SHELL_LOG", log, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;

    // Skip the program's own name, quoted or not, and the blanks after it.
    const char* line = GetCommandLineA();
    if (*line == '"') {
        ++line;
        while (*line && *line != '"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != ' ' && *line != '\t') ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;
    const std::string entry = std::string(line) + "\n";

    // Several recorders may run at once; appends do not overwrite each other.
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE h = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD wrote = 0;
            const BOOL ok = WriteFile(h, entry.data(), static_cast<DWORD>(entry.size()), &wrote, nullptr);
            CloseHandle(h);
            return ok && wrote == entry.size() ? 0 : 1;
        }
        Sleep(10);  // another recorder holds the file
    }
    return 1;
}
