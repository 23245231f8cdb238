#pragma once
// Qt and the web engine want a runtime folder ($XDG_RUNTIME_DIR); without one Qt makes one of
// its own in the temporary folder, warns, and leaves it there. A program of the suite whose
// session gives none makes a folder for its run instead (private to this user, in the temporary
// folder) and removes it when it ends. A folder that another program of the suite made for its
// own run, inherited through the environment, is not used: it goes with that program.

#include <string>

namespace qzn::paths {

// Sets $XDG_RUNTIME_DIR to a folder of this run when the session gives none. Returns the
// folder made, empty when the session's is used or none could be made.
std::string provideRuntimeFolder();
// Removes the folder provideRuntimeFolder made, with what it holds; nothing when it made none.
void removeRuntimeFolder();

} // namespace qzn::paths
