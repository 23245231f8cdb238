#pragma once
// The digital signature of a file that is to be installed under a name: an Ed25519 signature
// (the pre-hashed form, so a file of any size is read in pieces) over a fixed label, the target
// name and the file's bytes. A file signed for one name does not pass for another, and a
// changed byte anywhere fails the check. Public and secret keys travel as hexadecimal text,
// signatures as base64 text (88 characters, short enough for an INI value).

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

// Signs the file at the native path for the target name with the secret key.
SignResult signFile(const std::string& path, std::string_view targetName, std::string_view secretKeyHex);

struct VerifyResult {
    bool ok = false;
    std::string reason; // why the check failed; empty when it passed
};

// True only when the signature is valid for this file, this target name and this public key.
// A missing key, signature or file is a failure with its reason.
VerifyResult verifyFile(const std::string& path, std::string_view targetName, std::string_view signature,
                        std::string_view publicKeyHex);

} // namespace qzn::signature
