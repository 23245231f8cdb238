#include "platform/desktop/Desktop.h"

#include "platform/desktop/LocalDesktop.h"
#include "platform/desktop/RemoteDesktop.h"
#include "platform/desktop/Wire.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace qzn::desktop {

namespace {
Desktop* g_current = nullptr;

std::string ownFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string exe(path, static_cast<std::size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string ownName() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "program.exe";
    std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(exe.rfind('/') + 1) + ".exe";
}

} // namespace

// The one place that picks the desktop of a program: the service at $QZN_DESKTOP or the
// session's, started when none runs.
std::string joinSessionDesktop() {
    static std::unique_ptr<RemoteDesktop> remote;
    if (remote && remote->connected()) {
        g_current = remote.get();
        return {};
    }
    const std::string address = wire::desktopAddress();
    std::string service;
    if (const char* env = std::getenv("QZN_DESKTOP_SERVICE"); env && *env)
        service = env;
    else if (const std::string folder = ownFolder(); !folder.empty())
        service = folder + "/qzn-desktopd";
    std::string error;
    remote = RemoteDesktop::connect(address, ownName(), &error, service);
    if (!remote)
        return error;
    // The programs this one starts join the same desktop, whatever their environment says.
    ::setenv("QZN_DESKTOP", address.c_str(), 1);
    g_current = remote.get();
    return {};
}

Desktop& current() {
    if (g_current)
        return *g_current;
    static LocalDesktop local;
    return local;
}

void setCurrent(Desktop* desktop) {
    g_current = desktop;
}

ScopedDesktop::ScopedDesktop(Desktop& desktop) : m_previous(g_current) {
    g_current = &desktop;
}
ScopedDesktop::~ScopedDesktop() {
    g_current = m_previous;
}

bool Desktop::walkWindows(const std::vector<Hwnd>& snapshot,
                          const std::function<bool(Hwnd)>& callback) const {
    for (Hwnd h : snapshot) {
        if (!isWindow(h))
            continue;
        if (!callback(h))
            return false;
    }
    return true;
}

ProcessScope::ProcessScope(Pid pid) : m_previous(current().setCurrentProcess(pid)) {}
ProcessScope::~ProcessScope() {
    current().setCurrentProcess(m_previous);
}

} // namespace qzn::desktop
