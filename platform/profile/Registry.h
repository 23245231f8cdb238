#pragma once
// The registry stand-in: the hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE with keys and
// DWORD or string values, kept in files in the stand-in system folder. Key and value names
// compare case-insensitively; key paths use "\" between their parts. Every change is written
// at once under a file lock, so other programs of the suite see it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::profile {

enum class Hive { CurrentUser, LocalMachine };

enum class RegType { DWord, String };

struct RegValue {
    RegType type = RegType::String;
    std::uint32_t dword = 0;
    std::string text; // UTF-8
};

// "HKEY_CURRENT_USER" / "HKCU", "HKEY_LOCAL_MACHINE" / "HKLM".
std::optional<Hive> hiveFromName(std::string_view name);

// The value name "" is the key's default value.
bool createKey(Hive hive, std::string_view key);
bool keyExists(Hive hive, std::string_view key);
bool setDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value);
bool setString(Hive hive, std::string_view key, std::string_view name, std::string_view value);
std::optional<RegValue> readValue(Hive hive, std::string_view key, std::string_view name);
std::optional<std::uint32_t> readDword(Hive hive, std::string_view key, std::string_view name);
std::optional<std::string> readString(Hive hive, std::string_view key, std::string_view name);
// False when the value was absent.
bool deleteValue(Hive hive, std::string_view key, std::string_view name);
// Removes the key with its sub-keys; false when it was absent.
bool deleteKey(Hive hive, std::string_view key);
std::vector<std::string> valueNames(Hive hive, std::string_view key);
std::vector<std::string> subKeyNames(Hive hive, std::string_view key);

// As for a user without administrator rights: every write to HKEY_LOCAL_MACHINE fails.
// Also switched on by the environment variable QZN_REGISTRY_USER_ONLY=1.
void setMachineWritesRefused(bool refused);
bool machineWritesRefused();

// The file that holds a hive.
std::string hiveFile(Hive hive);

} // namespace qzn::profile
