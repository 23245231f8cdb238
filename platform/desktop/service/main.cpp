// qzn-desktopd: holds the session's desktop for the programs of the suite. Listens at
// $QZN_DESKTOP (or the per-user default), detaches once it listens, and ends when its last
// program has gone. With --foreground it stays attached (for a terminal or a test).

#include "platform/desktop/DesktopService.h"
#include "platform/desktop/Wire.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    bool foreground = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--foreground") == 0) {
            foreground = true;
        } else {
            std::fprintf(stderr, "usage: qzn-desktopd [--foreground]\n");
            return 2;
        }
    }
    const std::string address = qzn::desktop::wire::desktopAddress();
    qzn::desktop::DesktopService service;
    if (const std::string error = service.listen(address); !error.empty()) {
        std::fprintf(stderr, "qzn-desktopd: %s\n", error.c_str());
        // Another service got there first: the programs use that one.
        return error.rfind("a desktop service already runs", 0) == 0 ||
                       error.rfind("another desktop service is starting", 0) == 0
                   ? 0
                   : 1;
    }
    if (!foreground) {
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("qzn-desktopd: fork");
            return 1;
        }
        if (child > 0)
            ::_exit(0);
        ::setsid();
    }
    return service.run();
}
