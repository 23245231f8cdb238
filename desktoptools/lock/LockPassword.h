#pragma once
// The lock password's reference value: a salted one-way hash in the text form of libsodium's
// Argon2id (crypto_pwhash_str), whose "$argon2id$" prefix is its marker. A stored value without
// the marker is a plain password.

#include <string>
#include <string_view>

namespace qzn::lock {

inline constexpr std::string_view kHashMarker = "$argon2id$";

// The cost of new hashes: interactive in the program; the lowest in tests.
enum class HashCost { Interactive, Lowest };
void setHashCost(HashCost cost);

// Whether the value carries the marker.
bool isHashed(std::string_view stored);
// Whether the value is a hash that can be checked against: marker, salt and digest readable,
// and the parameters those of one of the costs above (anything else, such as a huge time cost,
// counts as damaged).
bool isUsableHash(std::string_view stored);

// The reference value of a password; empty when hashing failed (out of memory).
std::string hashPassword(std::string_view password);

// Whether the entry matches the reference (a hash; a value without the marker is compared as
// the plain password it is).
bool matchesReference(std::string_view reference, std::string_view entry);

} // namespace qzn::lock
