#pragma once
// The digital signature of a release: a file that is to be installed under a name as a version.
// An Ed25519 signature (the pre-hashed form, so a file of any size is read in pieces) over a
// fixed label, the target name, the version and the file's bytes. A file signed for one name or
// one version does not pass for another, so an old release cannot be announced as a newer one,
// and a changed byte anywhere fails the check. Public and secret keys travel as hexadecimal
// text, signatures as base64 text (88 characters, short enough for an INI value).

#include <string>
#include <string_view>

namespace qzn::signature {

struct KeyPair {
    std::string publicKey; // 64 hexadecimal digits
    std::string secretKey; // 128 hexadecimal digits
};

// A fresh key pair; empty texts when the library cannot start.
KeyPair generateKeyPair();

struct SignResult {
    bool ok = false;
    std::string signature; // base64
    std::string error;
};

// Signs the file at the native path as the release of the version under the target name with
// the secret key. Name and version are taken as they stand, and must not hold a NUL.
SignResult signFile(const std::string& path, std::string_view targetName, std::string_view version,
                    std::string_view secretKeyHex);

struct VerifyResult {
    enum class Failure { None, NoLibrary, NoKey, BadKey, NoSignature, BadSignature, Unreadable, Mismatch };
    bool ok = false;
    Failure failure = Failure::None;
    std::string reason; // why the check failed; empty when it passed
};

// True only when the signature is valid for this file, this target name, this version and this
// public key. A missing key, signature or file is a failure with its reason.
VerifyResult verifyFile(const std::string& path, std::string_view targetName, std::string_view version,
                        std::string_view signature, std::string_view publicKeyHex);

} // namespace qzn::signature
