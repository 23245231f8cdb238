#pragma once
// Read-modify-write of a small file under an exclusive advisory lock, the new content
// replacing the old by rename. Writers that rename must lock the file they will replace, and a
// waiting writer may end up holding the lock of a file that was renamed away meanwhile; it then
// retries on the file now at the path.

#include <functional>
#include <optional>
#include <string>

namespace qzn::profile {

// edit gets the current bytes (empty when the file is missing) and returns the new bytes, or
// nothing to leave the file as it is. Paths may be Windows paths (see paths/Paths.h). createIfMissing false:
// a missing file is left missing and edit sees no call. False when the file cannot be locked, read or
// replaced.
bool editLockedFile(const std::string& path, bool createIfMissing,
                    const std::function<std::optional<std::string>(const std::string&)>& edit);

// The whole file, or nothing when it cannot be read. Readers take no lock: a rename never
// shows them a half-written file.
std::optional<std::string> readFileBytes(const std::string& path);

} // namespace qzn::profile
