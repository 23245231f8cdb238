#pragma once
// The assistant as its start-up leaves it, for a test of its main window: the build's program
// folder with the chat display control registered, the root folder and "qzn.ini" in the test's
// own folder, and a fresh memory. QZN_PROGRAM_FOLDER is the build's program folder.

#include "kefujiqiren/engine/ModVarkf.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"

#include <string>

namespace qzn::mainwindow {

inline void startAssistant(const std::string& folder) {
    paths::setProgramFolder(QZN_PROGRAM_FOLDER);
    paths::setRoot(folder + "/root");
    process::shell("regsvr32  Lumo.ocx -s", process::ShowMode::MinimizedFocus);
    engine::resetMemory();
    engine::memory().iniPath = folder + "/qzn.ini";
}

inline void endAssistant() {
    engine::resetMemory();
    paths::setProgramFolder({});
    paths::setRoot({});
}

} // namespace qzn::mainwindow
