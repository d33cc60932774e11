// Writes settings as the window's close does, for tests that kill a writer at each system call:
//   ini_writer FILE [SECTION KEY VALUE]...
#include <cstdio>
#include <exception>

#include "platform/settings/memini.h"

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 3 != 0) {
        std::fputs("usage: ini_writer FILE [SECTION KEY VALUE]...\n", stderr);
        return 2;
    }
    try {
        tavrel::TMemIniFile ini(argv[1]);
        for (int i = 2; i + 2 < argc; i += 3) ini.WriteString(argv[i], argv[i + 1], argv[i + 2]);
        ini.UpdateFile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
