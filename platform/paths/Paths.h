#pragma once
// The program folder and the mapping of the programs' Windows paths to native ones.
//   "C:\WINDOWS\x.ini"        -> <root>/C/WINDOWS/x.ini (root: QZN_ROOT, default a per-user folder)
//   programFolder() + "\qzn.ini" -> <program folder>/qzn.ini ("\" read as a separator)
//   a relative path            -> below the program folder

#include <string>
#include <string_view>

namespace qzn::paths {

// App.Path: the folder of the running executable, or QZN_PROGRAM_DIR when set, or the
// folder set by setProgramFolder (tests). No trailing separator.
std::string programFolder();
void setProgramFolder(std::string folder); // empty: back to the default

// The stand-in root of drive paths: QZN_ROOT, else $XDG_DATA_HOME/qzn/root, else
// ~/.local/share/qzn/root; setRoot overrides (tests).
std::string root();
void setRoot(std::string folder);

// The stand-in of the Windows folder, "C:\WINDOWS" mapped.
std::string systemFolder();

// A Windows or native path as a native path ("\" becomes "/", a drive goes below root()).
std::string toNative(std::string_view path);

// base joined with a name from outside: empty when the name is absolute, names a drive,
// or would leave base through ".." segments.
std::string joinUnder(std::string_view base, std::string_view name);

// The program folder's file of that name (joinUnder rules).
std::string programFile(std::string_view name);

// The text after the last "\" or "/", the whole path when there is none.
std::string fileNameOfPath(std::string_view path);

} // namespace qzn::paths
