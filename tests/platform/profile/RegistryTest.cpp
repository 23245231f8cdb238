#include "tests/support/TempFolder.h"

#include "platform/profile/Registry.h"

#include <gtest/gtest.h>

using namespace qzn::profile;

namespace {
const char* const kSystem = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const char* const kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
} // namespace

TEST(Registry, ValuesAndKeysWithCaseInsensitiveNames) {
    TempFolder t;
    EXPECT_FALSE(readDword(Hive::CurrentUser, kSystem, "DisableTaskMgr").has_value());
    ASSERT_TRUE(setDword(Hive::CurrentUser, kSystem, "DisableTaskMgr", 1));
    ASSERT_TRUE(setString(Hive::CurrentUser, kSystem, "Note", "青禾宝\tline\nnext\\"));
    EXPECT_EQ(readDword(Hive::CurrentUser, "software\\MICROSOFT\\windows\\CurrentVersion\\Policies\\System\\",
                        "disabletaskmgr"),
              1u);
    EXPECT_EQ(readString(Hive::CurrentUser, kSystem, "note"), "青禾宝\tline\nnext\\");
    EXPECT_FALSE(readString(Hive::CurrentUser, kSystem, "DisableTaskMgr").has_value()); // wrong type
    EXPECT_FALSE(readDword(Hive::LocalMachine, kSystem, "DisableTaskMgr").has_value()); // other hive

    ASSERT_TRUE(setDword(Hive::CurrentUser, kSystem, "DISABLETASKMGR", 0)); // same value, new data
    EXPECT_EQ(valueNames(Hive::CurrentUser, kSystem), (std::vector<std::string>{"DisableTaskMgr", "Note"}));
    EXPECT_EQ(readDword(Hive::CurrentUser, kSystem, "DisableTaskMgr"), 0u);

    // Parents are created with the key; deleting a key takes its sub-keys along.
    EXPECT_TRUE(keyExists(Hive::CurrentUser, "Software\\Microsoft"));
    EXPECT_EQ(subKeyNames(Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies"),
              (std::vector<std::string>{"System"}));
    EXPECT_TRUE(deleteValue(Hive::CurrentUser, kSystem, "note"));
    EXPECT_FALSE(deleteValue(Hive::CurrentUser, kSystem, "note"));
    EXPECT_TRUE(deleteKey(Hive::CurrentUser, "Software\\Microsoft\\Windows"));
    EXPECT_FALSE(keyExists(Hive::CurrentUser, kSystem));
    EXPECT_TRUE(keyExists(Hive::CurrentUser, "Software\\Microsoft"));
    EXPECT_FALSE(deleteKey(Hive::CurrentUser, "Software\\Microsoft\\Windows"));
    EXPECT_TRUE(createKey(Hive::CurrentUser, "Software\\Classes\\LUMO.LumoCtrl.1"));
    EXPECT_TRUE(keyExists(Hive::CurrentUser, "software\\classes\\lumo.lumoctrl.1"));
}

TEST(Registry, MachineWritesRefusedForAUserWithoutRights) {
    TempFolder t;
    ASSERT_TRUE(setString(Hive::LocalMachine, kRun, "PyrelGuaJiSuo", "/opt/qzn/qznLock"));
    setMachineWritesRefused(true);
    EXPECT_FALSE(setString(Hive::LocalMachine, kRun, "Other", "x"));
    EXPECT_FALSE(deleteValue(Hive::LocalMachine, kRun, "PyrelGuaJiSuo"));
    EXPECT_FALSE(deleteKey(Hive::LocalMachine, kRun));
    EXPECT_FALSE(createKey(Hive::LocalMachine, "SOFTWARE\\New"));
    EXPECT_TRUE(setDword(Hive::CurrentUser, kSystem, "DisableTaskMgr", 1)); // the user's own hive still works
    EXPECT_EQ(readString(Hive::LocalMachine, kRun, "PyrelGuaJiSuo"), "/opt/qzn/qznLock"); // reads still work
    setMachineWritesRefused(false);
    ::setenv("QZN_REGISTRY_USER_ONLY", "1", 1);
    EXPECT_FALSE(setString(Hive::LocalMachine, kRun, "Other", "x"));
    ::unsetenv("QZN_REGISTRY_USER_ONLY");
    EXPECT_TRUE(deleteValue(Hive::LocalMachine, kRun, "PyrelGuaJiSuo"));
    EXPECT_EQ(hiveFromName("HKLM"), Hive::LocalMachine);
    EXPECT_EQ(hiveFromName("hkey_current_user"), Hive::CurrentUser);
    EXPECT_FALSE(hiveFromName("HKEY_CLASSES_ROOT").has_value());
}
