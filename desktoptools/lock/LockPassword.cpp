#include "desktoptools/lock/LockPassword.h"

#include <sodium.h>

#include <atomic>
#include <string>
#include <vector>

namespace qzn::lock {
namespace {

std::atomic<HashCost> g_cost{HashCost::Interactive};

bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// The parameter field a hash of this cost carries, as crypto_pwhash_str writes it.
std::string parametersOf(unsigned long long opsLimit, std::size_t memLimit) {
    return "m=" + std::to_string(memLimit / 1024) + ",t=" + std::to_string(opsLimit) + ",p=1";
}

// Only the costs this lock writes: a hand-made hash with a huge time or memory cost would keep
// the lock busy at the first unlock, deaf to everything.
bool isOurCost(std::string_view parameters) {
    return parameters ==
               parametersOf(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) ||
           parameters == parametersOf(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
}

// The fields after the marker as crypto_pwhash_str writes them: version 19, the parameters of
// one of our costs, a 16-byte salt and a 32-byte digest, both in unpadded Base64. A cut digest
// can still read as a shorter one, which no password would ever match.
bool hasOurShape(std::string_view stored) {
    std::vector<std::string_view> fields;
    std::string_view rest = stored.substr(kHashMarker.size());
    for (std::size_t end = rest.find('$'); end != std::string_view::npos; end = rest.find('$')) {
        fields.push_back(rest.substr(0, end));
        rest = rest.substr(end + 1);
    }
    fields.push_back(rest);
    return fields.size() == 4 && fields[0] == "v=19" && isOurCost(fields[1]) && fields[2].size() == 22 &&
           fields[3].size() == 43;
}

} // namespace

void setHashCost(HashCost cost) {
    g_cost = cost;
}

bool isHashed(std::string_view stored) {
    return stored.substr(0, kHashMarker.size()) == kHashMarker;
}

bool isUsableHash(std::string_view stored) {
    if (!isHashed(stored) || stored.size() >= crypto_pwhash_STRBYTES || !hasOurShape(stored) || !ready())
        return false;
    const std::string text(stored);
    // -1: not a well-formed Argon2id string; 0 or 1: readable (1 only says the cost differs).
    return crypto_pwhash_str_needs_rehash(text.c_str(), crypto_pwhash_OPSLIMIT_MIN,
                                          crypto_pwhash_MEMLIMIT_MIN) != -1;
}

std::string hashPassword(std::string_view password) {
    if (!ready())
        return {};
    const bool low = g_cost == HashCost::Lowest;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                              low ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              low ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return out;
}

bool matchesReference(std::string_view reference, std::string_view entry) {
    if (!isHashed(reference))
        return reference == entry;
    if (!isUsableHash(reference))
        return false;
    const std::string text(reference);
    return crypto_pwhash_str_verify(text.c_str(), entry.data(), entry.size()) == 0;
}

} // namespace qzn::lock
