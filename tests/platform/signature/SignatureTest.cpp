// Signatures of releases: only the right bytes under the right name and version with the right
// key pass.

#include "platform/signature/Signature.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace qzn::signature;

namespace {

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Signature, OnlyTheSignedBytesUnderTheSignedNameAndVersionWithTheMakersKeyPass) {
    TempFolder folder;
    const std::string file = folder.path + "/new.bin";
    write(file, std::string("program\0bytes", 13));
    const KeyPair maker = generateKeyPair();
    const KeyPair other = generateKeyPair();
    ASSERT_EQ(maker.publicKey.size(), 64u);
    ASSERT_EQ(maker.secretKey.size(), 128u);
    const SignResult signedFile = signFile(file, "Qzn智能客服.exe", "1.0.1", maker.secretKey);
    ASSERT_TRUE(signedFile.ok) << signedFile.error;
    EXPECT_EQ(signedFile.signature.size(), 88u);
    EXPECT_TRUE(verifyFile(file, "Qzn智能客服.exe", "1.0.1", signedFile.signature, maker.publicKey).ok);
    // Signed by the key of someone else, or for another name or version.
    using Failure = VerifyResult::Failure;
    const SignResult byOther = signFile(file, "Qzn智能客服.exe", "1.0.1", other.secretKey);
    const struct {
        const char* what;
        std::string name, version, signature, key;
        Failure failure;
        std::string reason;
    } refused[] = {
        {"another name", "qzn.exe", "1.0.1", signedFile.signature, maker.publicKey, Failure::Mismatch,
         "does not match"},
        {"another version", "Qzn智能客服.exe", "1.0.2", signedFile.signature, maker.publicKey,
         Failure::Mismatch, "does not match"},
        {"no version", "Qzn智能客服.exe", "", signedFile.signature, maker.publicKey, Failure::Mismatch,
         "does not match"},
        {"the version moved into the name", "Qzn智能客服.exe1.0.1", "", signedFile.signature, maker.publicKey,
         Failure::Mismatch, "does not match"},
        {"another key", "Qzn智能客服.exe", "1.0.1", byOther.signature, maker.publicKey, Failure::Mismatch,
         "does not match"},
        {"no signature", "Qzn智能客服.exe", "1.0.1", "", maker.publicKey, Failure::NoSignature,
         "no signature"},
        {"garbled signature", "Qzn智能客服.exe", "1.0.1", "abc", maker.publicKey, Failure::BadSignature,
         "malformed"},
        {"no key set", "Qzn智能客服.exe", "1.0.1", signedFile.signature, "", Failure::NoKey, "no public key"},
        {"a short key", "Qzn智能客服.exe", "1.0.1", signedFile.signature, maker.publicKey.substr(2),
         Failure::BadKey, "not 64"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const VerifyResult r = verifyFile(file, c.name, c.version, c.signature, c.key);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    }

    // One byte changed, one byte added.
    write(file, std::string("program\0bytEs", 13));
    EXPECT_FALSE(verifyFile(file, "Qzn智能客服.exe", "1.0.1", signedFile.signature, maker.publicKey).ok);
    write(file, std::string("program\0bytes!", 14));
    EXPECT_FALSE(verifyFile(file, "Qzn智能客服.exe", "1.0.1", signedFile.signature, maker.publicKey).ok);
    std::filesystem::remove(file);
    EXPECT_EQ(verifyFile(file, "Qzn智能客服.exe", "1.0.1", signedFile.signature, maker.publicKey).failure,
              Failure::Unreadable);
}

TEST(Signature, AFileLargerThanOneReadPieceAndAnEmptyFileAreSignedWhole) {
    TempFolder folder;
    const KeyPair maker = generateKeyPair();
    const std::string big = folder.path + "/big.bin";
    std::string bytes(300000, 'x');
    write(big, bytes);
    const SignResult s = signFile(big, "big.bin", "2.0.0", maker.secretKey);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(verifyFile(big, "big.bin", "2.0.0", s.signature, maker.publicKey).ok);
    bytes[250000] = 'y';
    write(big, bytes);
    EXPECT_FALSE(verifyFile(big, "big.bin", "2.0.0", s.signature, maker.publicKey).ok);

    const std::string empty = folder.path + "/empty.bin";
    write(empty, "");
    const SignResult e = signFile(empty, "empty.bin", "2.0.0", maker.secretKey);
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(verifyFile(empty, "empty.bin", "2.0.0", e.signature, maker.publicKey).ok);
    EXPECT_FALSE(signFile(empty, "empty.bin", "2.0.0", "12").ok);
}

} // namespace
