#pragma once
// File operations of the programs. Paths may be Windows or native (see Paths.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qzn::paths {

// True when an ordinary file matches: folders and hidden files (name starting with ".") are
// not found; "*" and "?" in the last part match as in a directory listing.
bool fileExists(std::string_view path);

bool folderExists(std::string_view path);
// A folder itself: not a link to one.
bool isRealFolder(std::string_view path);

// Copies with replace: the copy goes to a temporary file beside the target and is renamed
// over it, so the target is never half written.
bool copyFileReplace(std::string_view from, std::string_view to);

bool deleteFile(std::string_view path);

// Creates the folder and its missing parents; true when it exists afterwards.
bool makeFolder(std::string_view path);

// The disk that holds a folder: the bytes the user may still write and its size; -1 when unknown.
struct DiskSpace {
    std::int64_t available = -1;
    std::int64_t capacity = -1;
};
DiskSpace diskSpace(std::string_view folder);

// Writes all of bytes to the open file, going on after an interrupted write; false on a failure.
bool writeAll(int fd, std::string_view bytes);

std::optional<std::string> readWholeFile(std::string_view path);
// Written through a temporary file and a rename.
bool writeWholeFile(std::string_view path, std::string_view bytes);

} // namespace qzn::paths
