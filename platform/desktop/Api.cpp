/*
 * Holds the two calls that need more than a one-line forward to the current desktop: reading a
 * window's text through WM_GETTEXT, and listing process ids by executable name.
 */
#include "platform/desktop/Api.h"

#include <algorithm>
#include <vector>

namespace qzn::desktop {

std::string sendGetText(Hwnd h, std::size_t maxBytes) {
    if (maxBytes == 0)
        return {};
    // The extra zero byte past maxBytes keeps the buffer terminated even when the text fills it,
    // and the returned length is still capped at maxBytes.
    std::vector<char> buffer(maxBytes + 1, '\0');
    const LResult n = current().sendMessage(h, WM_GETTEXT, maxBytes, reinterpret_cast<LParam>(buffer.data()));
    if (n <= 0)
        return {};
    return std::string(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), maxBytes));
}

std::vector<Pid> processIdsNamed(const std::string& exeName) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        return s;
    };
    const std::string wanted = lower(exeName);
    std::vector<Pid> out;
    for (const ProcessInfo& p : current().processes())
        if (lower(p.exeName) == wanted)
            out.push_back(p.pid);
    // Sorting puts the ids in pid order, whatever order processes() lists them in.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace qzn::desktop
