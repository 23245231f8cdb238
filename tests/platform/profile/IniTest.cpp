#include "tests/support/TempFolder.h"

#include "platform/paths/Files.h"
#include "platform/profile/Ini.h"
#include "platform/text/Gbk.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qzn::profile;

namespace {

std::string bytesOf(const std::string& file) {
    return qzn::paths::readWholeFile(file).value_or("<missing>");
}

std::string read(const std::string& file, const char* section, const char* key, int buffer = 128) {
    return readProfileString(section, key, "", buffer, file).value;
}

} // namespace

TEST(Ini, ReadsWithTheProfileStringRules) {
    TempFolder t;
    const std::string ini = t.path + "/bin/qzn.ini";
    qzn::paths::writeWholeFile(ini, qzn::text::toGbk("; note\r\n"
                                                     "[Skin]\r\n"
                                                     "  Style =  /she/1.she  \r\n"
                                                     "glass=1=2\r\n"
                                                     "quoted=\" a b \"\r\n"
                                                     "中文键=青禾宝\r\n"
                                                     "[download]\n"
                                                     "ver=1.0.1\n"));
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"skin", "style", "/she/1.she"}, {"SKIN", "GLASS", "1=2"},     {"skin", "quoted", " a b "},
        {"Skin", "中文键", "青禾宝"},    {"download", "ver", "1.0.1"}, {"skin", "ver", ""},
        {"none", "style", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(ini, c.section, c.key), c.value) << c.section << "/" << c.key;
    EXPECT_EQ(readProfileString("none", "x", "default  ", 128, ini).value, "default");
    EXPECT_EQ(readProfileString("skin", "x", "", 128, t.path + "/bin/missing.ini").count, 0);
}

TEST(Ini, BufferLimitCutsWholeCharactersAndReportsTheCount) {
    TempFolder t;
    const std::string ini = t.path + "/bin/qzn.ini";
    ASSERT_TRUE(writeProfileString("s", "long", std::string(300, 'x'), ini));
    ProfileString r = readProfileString("s", "long", "", 128, ini);
    EXPECT_EQ(r.value, std::string(127, 'x'));
    EXPECT_EQ(r.count, 127);
    // "a" + 63 two-byte characters = 127 bytes fit; one more would be split at byte 128.
    std::string chinese = "a";
    for (int i = 0; i < 64; ++i)
        chinese += "中";
    ASSERT_TRUE(writeProfileString("s", "cn", chinese, ini));
    r = readProfileString("s", "cn", "", 128, ini);
    EXPECT_EQ(r.count, 127);
    EXPECT_EQ(r.value, chinese.substr(0, 1 + 63 * 3));
    r = readProfileString("s", "cn", "", 3, ini); // room for "a" and half a character
    EXPECT_EQ(r.value, "a");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(readProfileString("s", "cn", "", 0, ini).count, 0);
}

TEST(Ini, WritesCreateReplaceAndKeepOtherLines) {
    TempFolder t;
    const std::string ini = t.path + "/bin/qzn.ini";
    ASSERT_TRUE(writeProfileString("skin", "style", "default", ini));
    ASSERT_TRUE(writeProfileString("skin", "glass", "0", ini));
    EXPECT_EQ(bytesOf(ini), "[skin]\r\nstyle=default\r\nglass=0\r\n");
    ASSERT_TRUE(writeProfileString("SKIN", "Style", "/QQ2008.she", ini)); // replaced in place
    ASSERT_TRUE(writeProfileString("other", "k", "青", ini));
    EXPECT_EQ(bytesOf(ini), "[skin]\r\nStyle=/QQ2008.she\r\nglass=0\r\n[other]\r\nk=\xC7\xE0\r\n");

    // A key joins its section before the blank line that parts it from the next one.
    qzn::paths::writeWholeFile(ini, "; keep me\n[a]\nx=1\n\n[b]\ny=2");
    ASSERT_TRUE(writeProfileString("a", "z", "3", ini));
    ASSERT_TRUE(writeProfileString("b", "w", "4", ini));
    EXPECT_EQ(bytesOf(ini), "; keep me\n[a]\nx=1\nz=3\n\n[b]\ny=2\nw=4\n");
    EXPECT_EQ(profileSectionNames(ini), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(profileKeyNames("A", ini), (std::vector<std::string>{"x", "z"}));

    ASSERT_TRUE(deleteProfileKey("a", "X", ini));
    ASSERT_TRUE(deleteProfileSection("B", ini));
    ASSERT_TRUE(deleteProfileKey("a", "none", ini));
    EXPECT_EQ(bytesOf(ini), "; keep me\n[a]\nz=3\n\n");
    EXPECT_TRUE(deleteProfileSection("none", t.path + "/bin/missing.ini"));
    EXPECT_FALSE(qzn::paths::fileExists(t.path + "/bin/missing.ini"));
}

TEST(Ini, RefusesTextsThatWouldBreakTheFile) {
    TempFolder t;
    const std::string ini = t.path + "/bin/qzn.ini";
    ASSERT_TRUE(writeProfileString("s", "k", "v", ini));
    EXPECT_FALSE(writeProfileString("s", "k", "v\r\n[evil]\r\nx=1", ini));
    EXPECT_FALSE(writeProfileString("s]x", "k", "v", ini));
    EXPECT_FALSE(writeProfileString("s", "k=j", "v", ini));
    EXPECT_FALSE(writeProfileString("s", "  ", "v", ini));
    EXPECT_FALSE(writeProfileString("s", "k", "v", t.path + "/no/folder/x.ini"));
    EXPECT_EQ(bytesOf(ini), "[s]\r\nk=v\r\n");
}

TEST(Ini, ConcurrentWritersFromTwoProgramsLoseNoKey) {
    TempFolder t;
    const std::string ini = t.path + "/bin/qzn.ini";
    constexpr int keysEach = 60;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < keysEach; ++i)
                ok &= writeProfileString("shared", "p" + std::to_string(c) + "_" + std::to_string(i),
                                         std::to_string(i), ini);
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(profileKeyNames("shared", ini).size(), 2u * keysEach);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < keysEach; ++i)
            EXPECT_EQ(read(ini, "shared", ("p" + std::to_string(c) + "_" + std::to_string(i)).c_str()),
                      std::to_string(i));
}

TEST(Ini, WindowsPathsReachTheStandInRoot) {
    TempFolder t;
    ASSERT_TRUE(qzn::paths::makeFolder("C:\\WINDOWS"));
    ASSERT_TRUE(writeProfileString("Configinformation", "Status", "1", "C:\\WINDOWS\\PyrelGuaJiSuo.ini"));
    EXPECT_EQ(bytesOf(t.path + "/root/C/WINDOWS/PyrelGuaJiSuo.ini"), "[Configinformation]\r\nStatus=1\r\n");
    EXPECT_EQ(read("C:\\WINDOWS\\PyrelGuaJiSuo.ini", "configinformation", "status"), "1");
}
