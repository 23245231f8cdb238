#include "tests/support/TempFolder.h"

#include "platform/paths/Files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qzn::paths;

TEST(Files, ExistsFindsOrdinaryFilesOnly) {
    TempFolder t;
    const std::string bin = t.path + "/bin";
    ASSERT_TRUE(writeWholeFile(bin + "/qzn.ini", "x"));
    ASSERT_TRUE(writeWholeFile(bin + "/.hidden", "x"));
    ASSERT_TRUE(makeFolder(bin + "/down"));
    struct Case {
        std::string path;
        bool found;
    } cases[] = {
        {bin + "/qzn.ini", true},
        {bin + "\\qzn.ini", true},
        {bin + "/missing", false},
        {bin + "/down", false},
        {bin + "/.hidden", false},
        {bin + "/*.ini", true},
        {bin + "/q?n.INI", true},
        {bin + "/*.exe", false},
        {bin + "/*.*", true},
        {bin + "/.h*", false},
        {"", false},
        {bin + "/nowhere/*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileExists(c.path), c.found) << c.path;
}

TEST(Files, CopyReplacesAtomicallyAndKeepsPermissions) {
    TempFolder t;
    const std::string from = t.path + "/bin/down/Qzn";
    const std::string to = t.path + "/bin/Qzn";
    ASSERT_TRUE(makeFolder(t.path + "/bin/down"));
    ASSERT_TRUE(writeWholeFile(from, "new program"));
    ::chmod(from.c_str(), 0755);
    ASSERT_TRUE(writeWholeFile(to, "old program, longer than the new one"));
    ASSERT_TRUE(copyFileReplace(from, to));
    EXPECT_EQ(readWholeFile(to), "new program");
    struct stat st {};
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // No temporary file is left beside the target.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(t.path + "/bin"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(copyFileReplace(t.path + "/bin/none", to));
    EXPECT_EQ(readWholeFile(to), "new program");
}

TEST(Files, DeleteMakeFolderAndWholeFiles) {
    TempFolder t;
    EXPECT_TRUE(makeFolder("C:\\WINDOWS\\sub"));
    EXPECT_TRUE(folderExists(t.path + "/root/C/WINDOWS/sub"));
    EXPECT_TRUE(writeWholeFile("C:\\WINDOWS\\sub\\a.txt", std::string("a\0b", 3)));
    EXPECT_EQ(readWholeFile(t.path + "/root/C/WINDOWS/sub/a.txt"), std::string("a\0b", 3));
    EXPECT_TRUE(deleteFile("C:\\WINDOWS\\sub\\a.txt"));
    EXPECT_FALSE(deleteFile("C:\\WINDOWS\\sub\\a.txt"));
    EXPECT_FALSE(deleteFile("C:\\WINDOWS\\sub")); // a folder is no file
    EXPECT_FALSE(readWholeFile("C:\\WINDOWS\\none").has_value());
    EXPECT_FALSE(writeWholeFile(t.path + "/no/such/folder/x", "x"));
}
