#include "platform/signature/Signature.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace qzn::signature {

namespace {

// Binds the signature to its use, so it cannot be taken for a signature of anything else.
constexpr std::string_view kLabel = "qzn-update-file\n";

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

// Feeds the label, the name and the file into the state; false with a reason when the file
// cannot be read.
bool hashInto(crypto_sign_state& state, const std::string& path, std::string_view targetName,
              std::string& reason) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        reason = "cannot read " + path;
        return false;
    }
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(kLabel.data()), kLabel.size());
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(targetName.data()), targetName.size());
    const unsigned char separator = 0;
    crypto_sign_update(&state, &separator, 1);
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

SignResult signFile(const std::string& path, std::string_view targetName, std::string_view secretKeyHex) {
    SignResult result;
    if (!ready()) {
        result.error = "the signature library cannot start";
        return result;
    }
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    if (!fromHex(secretKeyHex, sk.data(), sk.size())) {
        result.error = "the secret key is not 128 hexadecimal digits";
        return result;
    }
    crypto_sign_state state;
    if (!hashInto(state, path, targetName, result.error)) {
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

VerifyResult verifyFile(const std::string& path, std::string_view targetName, std::string_view signature,
                        std::string_view publicKeyHex) {
    VerifyResult result;
    if (!ready()) {
        result.reason = "the signature library cannot start";
        return result;
    }
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    if (!fromHex(publicKeyHex, pk.data(), pk.size())) {
        result.reason =
            publicKeyHex.empty() ? "no public key is set" : "the public key is not 64 hexadecimal digits";
        return result;
    }
    while (!signature.empty() &&
           (signature.back() == ' ' || signature.back() == '\r' || signature.back() == '\n'))
        signature.remove_suffix(1);
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    std::size_t sigSize = 0;
    if (signature.empty()) {
        result.reason = "the file carries no signature";
        return result;
    }
    if (sodium_base642bin(sig.data(), sig.size(), signature.data(), signature.size(), " ", &sigSize, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sigSize != sig.size()) {
        result.reason = "the signature is malformed";
        return result;
    }
    crypto_sign_state state;
    if (!hashInto(state, path, targetName, result.reason))
        return result;
    if (crypto_sign_final_verify(&state, sig.data(), pk.data()) != 0) {
        result.reason = "the signature does not match the file and its name";
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace qzn::signature
