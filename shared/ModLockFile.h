#pragma once
// Folder handles that keep other programs from opening, renaming or deleting a folder or file.

#include <string>

namespace qzn::shared {

// Opens the folder (or file) for reading under an exclusive lock; -1 when it does not exist or
// another holder has it.
int openFolderHandle(const std::string& path);
// Closes such a handle; failures are ignored.
void closeFolderHandle(int handle);

} // namespace qzn::shared
