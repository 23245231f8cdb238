#include "desktoptools/lock/LockRegistry.h"

#include "platform/paths/Paths.h"
#include "platform/profile/Registry.h"

namespace qzn::lock {
namespace {

using profile::Hive;

struct Policy {
    const char* key;
    const char* name;
};

constexpr Policy kPolicies[] = {
    {kSystemPolicies, "DisableTaskMgr"},
    {kExplorerPolicies, "NoLogOff"},
    {kExplorerPolicies, "Noclose"},
};

constexpr const char* kSavedMark = "Saved";

void writeValue(const char* key, const char* name, const profile::RegValue& v) {
    if (v.type == profile::RegType::DWord)
        profile::setDword(Hive::CurrentUser, key, name, v.dword);
    else
        profile::setString(Hive::CurrentUser, key, name, v.text);
}

} // namespace

void lockPolicies() {
    if (!profile::readDword(Hive::CurrentUser, kSavedPoliciesKey, kSavedMark)) {
        profile::deleteKey(Hive::CurrentUser, kSavedPoliciesKey);
        for (const Policy& p : kPolicies)
            if (auto v = profile::readValue(Hive::CurrentUser, p.key, p.name))
                writeValue(kSavedPoliciesKey, p.name, *v);
        profile::setDword(Hive::CurrentUser, kSavedPoliciesKey, kSavedMark, 1);
    }
    for (const Policy& p : kPolicies)
        profile::setDword(Hive::CurrentUser, p.key, p.name, 1);
}

void unlockPolicies() {
    const bool saved = profile::readDword(Hive::CurrentUser, kSavedPoliciesKey, kSavedMark).has_value();
    for (const Policy& p : kPolicies) {
        auto before = saved ? profile::readValue(Hive::CurrentUser, kSavedPoliciesKey, p.name) : std::nullopt;
        writeValue(p.key, p.name, before.value_or(profile::RegValue{profile::RegType::DWord, 0, {}}));
    }
    profile::deleteKey(Hive::CurrentUser, kSavedPoliciesKey);
}

std::string ownCommandLine() {
    return "\"" + paths::programFolder() + "\\qznLock.exe\"";
}

void setRunValue() {
    profile::setString(Hive::LocalMachine, kRunKey, kRunValue, ownCommandLine());
}

void deleteRunValue() {
    profile::deleteValue(Hive::LocalMachine, kRunKey, kRunValue);
}

} // namespace qzn::lock
