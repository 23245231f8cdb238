// Signatures of update files: only the right bytes under the right name with the right key pass.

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

TEST(Signature, OnlyTheSignedBytesUnderTheSignedNameWithTheMakersKeyPass) {
    TempFolder folder;
    const std::string file = folder.path + "/new.bin";
    write(file, std::string("program\0bytes", 13));
    const KeyPair maker = generateKeyPair();
    const KeyPair other = generateKeyPair();
    ASSERT_EQ(maker.publicKey.size(), 64u);
    ASSERT_EQ(maker.secretKey.size(), 128u);
    const SignResult signedFile = signFile(file, "Qzn智能客服.exe", maker.secretKey);
    ASSERT_TRUE(signedFile.ok) << signedFile.error;
    EXPECT_EQ(signedFile.signature.size(), 88u);
    EXPECT_TRUE(verifyFile(file, "Qzn智能客服.exe", signedFile.signature, maker.publicKey).ok);
    // Signed by the key of someone else, or for another name.
    const SignResult byOther = signFile(file, "Qzn智能客服.exe", other.secretKey);
    const struct {
        const char* what;
        std::string name, signature, key, reason;
    } refused[] = {
        {"another name", "qzn.exe", signedFile.signature, maker.publicKey, "does not match"},
        {"another key", "Qzn智能客服.exe", byOther.signature, maker.publicKey, "does not match"},
        {"no signature", "Qzn智能客服.exe", "", maker.publicKey, "no signature"},
        {"garbled signature", "Qzn智能客服.exe", "abc", maker.publicKey, "malformed"},
        {"no key set", "Qzn智能客服.exe", signedFile.signature, "", "no public key"},
        {"a short key", "Qzn智能客服.exe", signedFile.signature, maker.publicKey.substr(2), "not 64"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const VerifyResult r = verifyFile(file, c.name, c.signature, c.key);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    }

    // One byte changed, one byte added.
    write(file, std::string("program\0bytEs", 13));
    EXPECT_FALSE(verifyFile(file, "Qzn智能客服.exe", signedFile.signature, maker.publicKey).ok);
    write(file, std::string("program\0bytes!", 14));
    EXPECT_FALSE(verifyFile(file, "Qzn智能客服.exe", signedFile.signature, maker.publicKey).ok);
    std::filesystem::remove(file);
    EXPECT_NE(
        verifyFile(file, "Qzn智能客服.exe", signedFile.signature, maker.publicKey).reason.find("cannot read"),
        std::string::npos);
}

TEST(Signature, AFileLargerThanOneReadPieceAndAnEmptyFileAreSignedWhole) {
    TempFolder folder;
    const KeyPair maker = generateKeyPair();
    const std::string big = folder.path + "/big.bin";
    std::string bytes(300000, 'x');
    write(big, bytes);
    const SignResult s = signFile(big, "big.bin", maker.secretKey);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(verifyFile(big, "big.bin", s.signature, maker.publicKey).ok);
    bytes[250000] = 'y';
    write(big, bytes);
    EXPECT_FALSE(verifyFile(big, "big.bin", s.signature, maker.publicKey).ok);

    const std::string empty = folder.path + "/empty.bin";
    write(empty, "");
    const SignResult e = signFile(empty, "empty.bin", maker.secretKey);
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(verifyFile(empty, "empty.bin", e.signature, maker.publicKey).ok);
    EXPECT_FALSE(signFile(empty, "empty.bin", "12").ok);
}

} // namespace
