#pragma once
// The lock's INI file and its helpers: the state that survives a restart, in section
// "Configinformation" of "C:\WINDOWS\PyrelGuaJiSuo.ini" (the stand-in system folder).

#include <string>

namespace qzn::lock {

inline constexpr const char* kIniFile = "C:\\WINDOWS\\PyrelGuaJiSuo.ini";
inline constexpr const char* kIniSection = "Configinformation";

// Reads a value into a buffer of 255 characters, as the lock always did; missing: empty.
std::string readIni(const std::string& section, const std::string& key, const std::string& file);
// Writes a value; false when the file cannot be written (the callers go on regardless).
bool writeIni(const std::string& section, const std::string& key, const std::string& value,
              const std::string& file);

// What the INI holds.
struct StoredLock {
    bool exists = false;
    std::string password; // the reference value, a plain password, or "0"
    std::string tip;
    std::string flag;
    // Flag "True", Tipword "0" and Password "0"; a missing file counts as unlocked too.
    bool unlocked() const { return !exists || (flag == "True" && tip == "0" && password == "0"); }
};
// Password is read whole: a long plain password cut to the buffer would leave a lock that its
// own password does not open.
StoredLock readStoredLock(const std::string& file);

void writeLockedIni(const std::string& reference, const std::string& tip, const std::string& file);
void writeUnlockedIni(const std::string& file);

} // namespace qzn::lock
