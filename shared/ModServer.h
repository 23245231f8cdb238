#pragma once
// Addresses and keys of the servers outside the suite: settings of the installation, kept in
// "qzn.ini" beside the programs, section "server". A key that is not set gives empty text, and
// the feature that needs it then sends nothing.
//   maker        the maker's web server, scheme and host ("http://example.com" or with ":port"):
//                keyword, phrase and bad-buyer reports, the update list
//   reportSite   the maker's page of reports by others (opened in the browser)
//   updateKey    the maker's public key that signs updates (Ed25519, 64 hex digits)
//   memberCard   the marketplace's member-card host, scheme and host
//   marketHosts  the host names the rating pages may come from, separated by commas

#include <string>
#include <string_view>

namespace qzn::shared {

// The value of the key in section "server" of the program folder's "qzn.ini", trimmed.
std::string serverSetting(std::string_view key);
// The maker's server address (trailing "/" removed) followed by pathAndQuery, which starts with
// "/"; empty when "maker" is not set.
std::string makerUrl(std::string_view pathAndQuery);

} // namespace qzn::shared
