/*
 * Joins and takes apart request addresses by plain string work, with no parsing or encoding beyond
 * finding separators. buildUrl glues a base, a path and query pairs that are already encoded.
 * httpBase adds a scheme when none is named. hostOf and fileNameOf cut pieces out of a whole
 * address by the positions of "://", "/", "?", "#", "@", "[" and ":".
 */
#include "platform/net/Url.h"

namespace qzn::net {

std::string buildUrl(std::string_view base, std::string_view path,
                     const std::vector<std::pair<std::string, std::string>>& encodedQuery) {
    std::string url(base);
    if (!path.empty()) {
        if (!url.empty() && url.back() == '/' && path.front() == '/')
            url.pop_back();
        else if (path.front() != '/' && (url.empty() || url.back() != '/'))
            url += '/';
        url += path;
    }
    char sep = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [key, value] : encodedQuery) {
        url += sep;
        url += key;
        url += '=';
        url += value;
        sep = '&';
    }
    return url;
}

std::string httpBase(std::string_view host) {
    if (host.find("://") != std::string_view::npos)
        return std::string(host);
    return "http://" + std::string(host);
}

std::string hostOf(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    auto rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' ends any user part, so "u@h:80" gives "h".
    if (auto at = rest.rfind('@'); at != std::string_view::npos)
        rest = rest.substr(at + 1);
    // A bracketed IPv6 host keeps its brackets and any port after them is dropped. A '[' without
    // ']' gives an empty host.
    if (!rest.empty() && rest.front() == '[')
        return std::string(rest.substr(0, rest.find(']') + 1));
    return std::string(rest.substr(0, rest.find(':')));
}

std::string fileNameOf(std::string_view url) {
    auto path = url.substr(0, url.find_first_of("?#"));
    auto scheme = path.find("://");
    if (scheme != std::string_view::npos) {
        auto slash = path.find('/', scheme + 3);
        if (slash == std::string_view::npos)
            return {};
        path = path.substr(slash);
    }
    auto last = path.rfind('/');
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

} // namespace qzn::net
