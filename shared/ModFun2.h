#pragma once
// String and path helpers of the shared library. Positions count characters, not bytes.

#include <string>
#include <string_view>

namespace qzn::shared {

// The text before the first mark; empty text when the mark does not occur.
std::string textBefore(std::string_view text, std::string_view mark);
// The text before the first mark; the whole text when it does not occur.
std::string textBeforeOrAll(std::string_view text, std::string_view mark);
// The text with the first mark cut out; unchanged when it does not occur.
std::string removeFirst(std::string_view text, std::string_view mark);
// From the character after the first character of the first mark1 up to the next mark2 (to the
// end when none follows); the whole text when mark1 does not occur.
std::string textBetween(std::string_view text, std::string_view mark1, std::string_view mark2);
// The text up to and including openMark, the number between openMark and the next closeMark
// plus add, then closeMark; what followed is dropped. The number is looked for within as many
// characters, counted from openMark, as openMark's position. Empty text when the marks or the
// number are not found.
std::string bumpCounter(std::string_view text, std::string_view openMark, std::string_view closeMark,
                        long add);

// The text after the last "\" (the whole path when there is none).
std::string fileNameOfPath(std::string_view path);
// The text up to and including the last "\" (empty when there is none).
std::string folderOfPath(std::string_view path);
// True for the extensions txt, htm, html and ini (any case).
bool isTextFile(std::string_view path);
// True when the path names an existing file (hidden ones included, folders not).
bool fileExistsFso(std::string_view path);

// Looks the path up: a folder gives name = its name, target = path, folder = its parent,
// isFolder = true; a shortcut (a symbolic link) gives target = the link's target, folder = the
// target's folder, name = the link's name; any other file gives target = name = path and
// folder = its parent. False for an empty file name or a missing file.
bool resolveShortcut(const std::string& path, std::string& target, std::string& folder, std::string& name,
                     bool& isFolder);

// downloadToFile, then the file read back as GBK text with every CR LF pair removed; empty
// text when the download fails.
std::string downloadText(const std::string& url, const std::string& path);
// The value of a text of hexadecimal digits (either case); 0 for any other character.
double hexToNumber(std::string_view text);

} // namespace qzn::shared
