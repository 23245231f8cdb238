/*
 * Checks how Windows-style paths map to native ones under the TempFolder. Drive letters go under
 * root in upper case, and bare or program-folder names go under bin. joinUnder refuses any name
 * that would leave its base, and the program folder can be overridden through QZN_PROGRAM_DIR.
 */
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace qzn::paths;

TEST(Paths, WindowsPathsMapBelowTheRootAndTheProgramFolder) {
    TempFolder t;
    EXPECT_EQ(toNative("C:\\WINDOWS\\PyrelGuaJiSuo.ini"), t.path + "/root/C/WINDOWS/PyrelGuaJiSuo.ini");
    EXPECT_EQ(toNative("d:\\x"), t.path + "/root/D/x");
    EXPECT_EQ(systemFolder(), t.path + "/root/C/WINDOWS");
    EXPECT_EQ(toNative(programFolder() + "\\qzn.ini"), t.path + "/bin/qzn.ini");
    // A doubled backslash counts as one separator.
    EXPECT_EQ(toNative(programFolder() + "\\down\\\\x.zip"), t.path + "/bin/down/x.zip");
    EXPECT_EQ(toNative("liveUpdate.ini"), t.path + "/bin/liveUpdate.ini");
    EXPECT_EQ(programFile("\\qzn.exe"), t.path + "/bin/qzn.exe");
}

// ".." that stays inside the base resolves. Climbing above it, absolute paths, drive paths and a
// leading backslash are refused with an empty string.
TEST(Paths, JoiningRefusesNamesThatLeaveTheBase) {
    struct Case {
        const char* name;
        const char* joined; // empty: refused
    } cases[] = {
        {"a.txt", "/b/a.txt"},
        {"sub\\a.txt", "/b/sub/a.txt"},
        {"sub/../a.txt", "/b/a.txt"},
        {"./a", "/b/a"},
        {"..\\a", ""},
        {"sub/../../a", ""},
        {"/etc/passwd", ""},
        {"C:\\x", ""},
        {"\\x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinUnder("/b", c.name), c.joined) << c.name;
    EXPECT_EQ(programFile("..\\..\\etc\\passwd"), "");
}

TEST(Paths, ProgramFolderFollowsTheEnvironment) {
    // Clears any set program folder so the environment variable takes effect, and the trailing
    // slash is expected to be trimmed.
    setProgramFolder({});
    ::setenv("QZN_PROGRAM_DIR", "/opt/qzn/", 1);
    EXPECT_EQ(programFolder(), "/opt/qzn");
    ::unsetenv("QZN_PROGRAM_DIR");
    EXPECT_NE(programFolder(), "/opt/qzn"); // back to the executable's folder
    EXPECT_EQ(fileNameOfPath("C:\\a\\b.exe"), "b.exe");
    EXPECT_EQ(fileNameOfPath("b.exe"), "b.exe");
}
