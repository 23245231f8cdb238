#pragma once
// Building request addresses. Query values arrive already percent-encoded by the caller (in the
// code page the peer expects) and are joined as they are, never encoded again.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qzn::net {

// base (scheme and host, or a whole address) + path + "?" + key=value pairs joined by "&".
// A path without a leading "/" gets one; a base that already holds a query gets "&".
std::string buildUrl(std::string_view base, std::string_view path,
                     const std::vector<std::pair<std::string, std::string>>& encodedQuery = {});

// "http://" + host, unless host already names a scheme.
std::string httpBase(std::string_view host);

// The host of an address ("a.b.com" of "http://a.b.com:8080/x"); empty when there is none.
std::string hostOf(std::string_view url);

// The last path segment of an address, without its query ("f.exe" of "http://h/d/f.exe?x=1").
std::string fileNameOf(std::string_view url);

} // namespace qzn::net
