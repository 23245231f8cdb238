#pragma once
// The updater's small text helpers: sizes for the log, names from paths and addresses, the
// reasons of the download control's error codes.

#include <cstdint>
#include <string>
#include <string_view>

namespace qzn::liveupdate {

// "1023b", "1k", "1.5M", "0.5G", "5,120G": up to 1023 bytes in bytes, up to 1048575 in whole
// kilobytes, up to 536870911 in megabytes and above in gigabytes with one decimal (half away
// from zero), a ".0" left out.
std::string formatSize(std::int64_t bytes);

// The text after the last "\" or "/" of the path; the whole text when there is none.
std::string getNameFromPath(std::string_view pathStr);

// A name that can only name a file inside the folder it is joined to: not empty, not "." or
// "..", without "\" or "/" and without control characters.
bool isBareFileName(std::string_view name);

// The file name the download control saves an address under: the last path segment of the
// address, percent-escapes decoded. Not checked; see isBareFileName.
std::string downloadNameOf(std::string_view url);

// The reason text of a download error code ("不可下载文件" ...); empty for an unknown code.
std::string downloadErrorReason(int code);

} // namespace qzn::liveupdate
