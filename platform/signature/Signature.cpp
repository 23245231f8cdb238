#include "platform/signature/Signature.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace qzn::signature {

namespace {

// Binds the signature to its use, so it cannot be taken for a signature of anything else (nor
// for one of the earlier form without the version).
constexpr std::string_view kLabel = "qzn-update-release\n";

bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::string toHex(const unsigned char* bytes, std::size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

// Exactly size bytes from hex, blanks around allowed; false otherwise.
bool fromHex(std::string_view hex, unsigned char* out, std::size_t size) {
    while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t'))
        hex.remove_prefix(1);
    while (!hex.empty() &&
           (hex.back() == ' ' || hex.back() == '\t' || hex.back() == '\r' || hex.back() == '\n'))
        hex.remove_suffix(1);
    if (hex.size() != size * 2)
        return false;
    std::size_t written = 0;
    return sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &written, nullptr) == 0 &&
           written == size;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Feeds the label, the name, the version and the file into the state, the texts each ended by a
// NUL; false with a reason when the file cannot be read.
bool hashInto(crypto_sign_state& state, const std::string& path, std::string_view targetName,
              std::string_view version, std::string& reason) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        reason = "cannot read " + path;
        return false;
    }
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(kLabel.data()), kLabel.size());
    const unsigned char separator = 0;
    for (std::string_view text : {targetName, version}) {
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        crypto_sign_update(&state, &separator, 1);
    }
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        crypto_sign_update(&state, buffer.data(), got);
    if (std::ferror(file.get())) {
        reason = "cannot read " + path;
        return false;
    }
    return true;
}

} // namespace

KeyPair generateKeyPair() {
    if (!ready())
        return {};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    crypto_sign_keypair(pk.data(), sk.data());
    KeyPair pair{toHex(pk.data(), pk.size()), toHex(sk.data(), sk.size())};
    sodium_memzero(sk.data(), sk.size());
    return pair;
}

SignResult signFile(const std::string& path, std::string_view targetName, std::string_view version,
                    std::string_view secretKeyHex) {
    SignResult result;
    if (!ready()) {
        result.error = "the signature library cannot start";
        return result;
    }
    if (targetName.find('\0') != std::string_view::npos || version.find('\0') != std::string_view::npos) {
        result.error = "the name and the version must not hold a NUL";
        return result;
    }
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    if (!fromHex(secretKeyHex, sk.data(), sk.size())) {
        result.error = "the secret key is not 128 hexadecimal digits";
        return result;
    }
    crypto_sign_state state;
    if (!hashInto(state, path, targetName, version, result.error)) {
        sodium_memzero(sk.data(), sk.size());
        return result;
    }
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    const bool signedOk = crypto_sign_final_create(&state, sig.data(), nullptr, sk.data()) == 0;
    sodium_memzero(sk.data(), sk.size());
    if (!signedOk) {
        result.error = "signing failed";
        return result;
    }
    std::string b64(sodium_base64_ENCODED_LEN(sig.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), sig.data(), sig.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.resize(b64.find('\0'));
    result.ok = true;
    result.signature = std::move(b64);
    return result;
}

VerifyResult verifyFile(const std::string& path, std::string_view targetName, std::string_view version,
                        std::string_view signature, std::string_view publicKeyHex) {
    using Failure = VerifyResult::Failure;
    VerifyResult result;
    auto fail = [&](Failure failure, std::string reason) {
        result.failure = failure;
        result.reason = std::move(reason);
        return result;
    };
    if (!ready())
        return fail(Failure::NoLibrary, "the signature library cannot start");
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    if (!fromHex(publicKeyHex, pk.data(), pk.size()))
        return publicKeyHex.empty() ? fail(Failure::NoKey, "no public key is set")
                                    : fail(Failure::BadKey, "the public key is not 64 hexadecimal digits");
    while (!signature.empty() &&
           (signature.back() == ' ' || signature.back() == '\r' || signature.back() == '\n'))
        signature.remove_suffix(1);
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    std::size_t sigSize = 0;
    if (signature.empty())
        return fail(Failure::NoSignature, "the file carries no signature");
    if (sodium_base642bin(sig.data(), sig.size(), signature.data(), signature.size(), " ", &sigSize, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sigSize != sig.size())
        return fail(Failure::BadSignature, "the signature is malformed");
    if (targetName.find('\0') != std::string_view::npos || version.find('\0') != std::string_view::npos)
        return fail(Failure::Mismatch, "the signature does not match the file, its name and its version");
    crypto_sign_state state;
    std::string unreadable;
    if (!hashInto(state, path, targetName, version, unreadable))
        return fail(Failure::Unreadable, unreadable);
    if (crypto_sign_final_verify(&state, sig.data(), pk.data()) != 0)
        return fail(Failure::Mismatch, "the signature does not match the file, its name and its version");
    result.ok = true;
    return result;
}

} // namespace qzn::signature
