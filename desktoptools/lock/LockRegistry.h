#pragma once
// The lock's registry values: three policies that keep the task manager, log-off and
// shut-down away while locked, and the Run value that starts the lock again after a restart.

#include <string>

namespace qzn::lock {

inline constexpr const char* kSystemPolicies =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
inline constexpr const char* kExplorerPolicies =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "PyrelGuaJiSuo";
// Where the policy values found before the lock wait for the unlock (HKEY_CURRENT_USER).
inline constexpr const char* kSavedPoliciesKey = "Software\\PyrelGuaJiSuo\\SavedPolicies";

// Locked: the values there before are kept aside (once: a lock made again after a restart
// keeps the first ones), then each policy is 1.
void lockPolicies();
// Unlocked: each policy gets its kept value back, 0 where it had none; the kept ones go.
void unlockPolicies();

// The program's own command line, quoted: program folder + "\qznLock.exe".
std::string ownCommandLine();
void setRunValue();
void deleteRunValue();

} // namespace qzn::lock
