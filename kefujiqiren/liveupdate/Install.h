#pragma once
// Putting a downloaded file into the program folder.

#include "platform/paths/Files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qzn::liveupdate {

using paths::DiskSpace;
using DiskSpaceReader = std::function<DiskSpace(const std::string& folder)>;

// What a download or an install leaves free on its disk, for the knowledge database beside the
// programs: the larger of 64 MB and 5% of the disk.
std::int64_t keptFreeBytes(std::int64_t capacity);

// Where a file of that (bare) name goes in the folder: a name ending ".exe" is the program of
// that name without the suffix, as the program starts name them here.
std::string installedPathOf(const std::string& folder, std::string_view name);

// Why a release may not have the file of that (bare) name as its target; empty when it may. An
// update installs programs of the suite only: the assistant, the rating checker, the updater,
// the idle lock, the timed shutdown tool and the chat display control's library, under the names
// the program folder holds (the ".exe" rule of installedPathOf applied). The seller's knowledge
// database with its sample and journal files and the settings file "qzn.ini" are never a
// target, in any spelling of their case.
std::string targetRefusal(std::string_view name);

struct InstallResult {
    bool ok = false;
    std::string target; // native path of the installed file
    std::string error;
};

struct InstallOptions {
    // Where the free disk space comes from (the file system unless set).
    DiskSpaceReader diskSpace;
    // Copies where the file could be moved, as when the download lies on another disk (tests).
    bool copy = false;
};

// Puts the downloaded file into the folder under the name, replacing a file of that name in one
// step (a rename: an interrupted install leaves the old file whole). On the folder's own disk the
// download itself is moved there and takes no more room. From another disk it is copied into a
// new file beside the target, created afresh (never an existing name, never through a link),
// and only when the disk keeps its margin (keptFreeBytes) free after the copy. The installed
// file keeps the old one's permissions; a new file becomes executable. A download that is no
// ordinary file (a link), a name that is not bare, or one that targetRefusal refuses is refused.
// A failed install changes nothing but the download's permissions and its own new file, which
// it removes.
InstallResult installFile(const std::string& from, const std::string& folder, std::string_view name,
                          const InstallOptions& options = {});

} // namespace qzn::liveupdate
