#include "platform/desktop/Desktop.h"

#include "platform/desktop/LocalDesktop.h"

namespace qzn::desktop {

namespace {
Desktop* g_current = nullptr;
} // namespace

Desktop& current() {
    if (g_current)
        return *g_current;
    static LocalDesktop fallback;
    return fallback;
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

ProcessScope::ProcessScope(Pid pid) : m_previous(current().setCurrentProcess(pid)) {}
ProcessScope::~ProcessScope() {
    current().setCurrentProcess(m_previous);
}

} // namespace qzn::desktop
