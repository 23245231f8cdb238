/*
 * Tests the file helpers in qzn::paths inside a TempFolder. That folder supplies the program
 * folder "bin" and a "root" under which Windows drive paths are mapped. The tests cover existence
 * checks with wildcards, replacing a file by copying, reads and writes of whole files, detecting
 * real folders, and FileLock across holders, child processes and links.
 */
#include "tests/support/TempFolder.h"

#include "platform/paths/FileLock.h"
#include "platform/paths/Files.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the spawned sleep gets this process's environment.
extern char** environ;

using namespace qzn::paths;

// Only regular, non-hidden files count. Backslashes work as separators, '*' and '?' match
// case-insensitively, and an empty path or a missing folder finds nothing.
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

// The target starts out longer than the source, so a leftover tail would show. The mode bits must
// come from the source.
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
    // A single regular file in bin shows that no temporary copy was left beside the target.
    for (auto& e : std::filesystem::directory_iterator(t.path + "/bin"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // A missing source fails and the target keeps its contents.
    EXPECT_FALSE(copyFileReplace(t.path + "/bin/none", to));
    EXPECT_EQ(readWholeFile(to), "new program");
}

// "C:\\WINDOWS\\sub" is expected to land at root/C/WINDOWS/sub under the temp folder. Contents
// with an embedded NUL byte must round-trip, and deleting the same file twice succeeds only once.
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

TEST(Files, ARealFolderIsNoLink) {
    TempFolder t;
    const std::string bin = t.path + "/bin";
    ASSERT_TRUE(makeFolder(bin + "/down"));
    // "linked" is a link to bin itself, so folderExists is true for it while isRealFolder is
    // false, with or without a trailing slash.
    std::filesystem::create_directory_symlink(bin, bin + "/linked");
    EXPECT_TRUE(isRealFolder(bin + "/down"));
    EXPECT_TRUE(isRealFolder(bin + "/down/"));
    EXPECT_TRUE(folderExists(bin + "/linked"));
    EXPECT_FALSE(isRealFolder(bin + "/linked"));
    EXPECT_FALSE(isRealFolder(bin + "/linked/"));
    EXPECT_FALSE(isRealFolder(bin + "/none"));
}

// One holder at a time, whoever opens the file (two holders in one process exclude each other
// as two processes do). The lock goes with its holder, or with the holder's process however it
// ends; a program the holder started does not keep it. A link at the name is no lock file.
TEST(Files, AFileLockHasOneHolderAndGoesWithIt) {
    TempFolder t;
    const std::string file = t.path + "/bin/x.lock";
    pid_t started = -1;
    {
        // A second FileLock in the same process must see the lock as Busy.
        FileLock first(file);
        EXPECT_EQ(first.state(), FileLock::State::Held);
        EXPECT_EQ(FileLock(file).state(), FileLock::State::Busy);
        char sleep[] = "sleep", seconds[] = "60";
        char* argv[] = {sleep, seconds, nullptr};
        // The spawn happens while the lock is held, to show that the child does not keep it after
        // this scope ends.
        ASSERT_EQ(::posix_spawnp(&started, "sleep", nullptr, nullptr, argv, environ), 0);
    }
    EXPECT_EQ(FileLock(file).state(), FileLock::State::Held);
    ::kill(started, SIGKILL);
    ::waitpid(started, nullptr, 0);

    // The pipe makes the parent wait until the forked child reports whether it got the lock, and
    // only then test that the lock is Busy.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        FileLock lock(file);
        const char held = lock.state() == FileLock::State::Held ? 'h' : 'n';
        (void)!::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    EXPECT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'h');
    EXPECT_EQ(FileLock(file).state(), FileLock::State::Busy);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // After the child is killed, the lock is free again.
    EXPECT_EQ(FileLock(file).state(), FileLock::State::Held);

    ASSERT_TRUE(writeWholeFile(t.path + "/bin/answer.dll", "the seller's knowledge"));
    std::filesystem::create_symlink(t.path + "/bin/answer.dll", t.path + "/bin/linked.lock");
    // A link at the lock's name gives Failed, and its target must be left unchanged.
    const FileLock linked(t.path + "/bin/linked.lock");
    EXPECT_EQ(linked.state(), FileLock::State::Failed);
    EXPECT_EQ(readWholeFile(t.path + "/bin/answer.dll"), "the seller's knowledge");
}
