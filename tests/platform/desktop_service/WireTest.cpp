// The socket's folder: only this user may reach the desktop.

#include "platform/desktop/Wire.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qzn::desktop::wire {
namespace {

// Each case names a folder under the temporary root, the mode it gets (or -1 to leave it absent)
// and whether prepareSocketFolder must accept it; an empty error string counts as accepted.
TEST(SocketFolderTest, OnlyAPrivateFolderOfThisUserIsUsed) {
    const TempFolder temp(TempFolder::Use::Plain, "qzn-wire-test");
    ASSERT_FALSE(temp.path.empty());
    const std::string& root = temp.path;
    struct Case {
        const char* folder;
        int mode; // -1: does not exist yet
        bool accepted;
    };
    const Case cases[] = {
        {"fresh", -1, true},
        {"private", 0700, true},
        {"group", 0750, false},
        {"everyone", 0777, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = root + "/" + c.folder;
        if (c.mode >= 0) {
            // The folder is made as 0700 and then set by chmod, so it ends with exactly the case's
            // mode, whatever the umask did to mkdir's mode.
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(c.mode)), 0);
        }
        const std::string error = prepareSocketFolder(folder + "/desktop.sock");
        EXPECT_EQ(error.empty(), c.accepted) << error;
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // A folder that did not exist must have been created private: "fresh" ends as 0700.
        if (c.mode < 0) {
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    // A file in the folder's place is no folder.
    const std::string file = root + "/plain";
    // Only the plain file's existence matters, so the descriptor from creat is closed at once.
    ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
    EXPECT_NE(prepareSocketFolder(file + "/desktop.sock"), "");
}

} // namespace
} // namespace qzn::desktop::wire
