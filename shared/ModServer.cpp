#include "shared/ModServer.h"

#include "platform/paths/Paths.h"
#include "platform/text/Chars.h"
#include "shared/Modini.h"

namespace qzn::shared {

std::string serverSetting(std::string_view key) {
    return std::string(text::trim(readIni("server", key, paths::programFolder() + "\\qzn.ini")));
}

std::string makerUrl(std::string_view pathAndQuery) {
    std::string host = serverSetting("maker");
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    if (host.empty())
        return {};
    return host + std::string(pathAndQuery);
}

} // namespace qzn::shared
