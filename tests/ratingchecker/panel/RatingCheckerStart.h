#pragma once
// The rating checker as it starts, for a test: this program's title and role, the programs it
// starts recorded, a fresh memory, no chat window yet, and the assistant's main window on the
// desktop (the checker starts only while it exists).

#include "platform/desktop/TestDesktop.h"
#include "platform/process/Process.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "ratingchecker/app/ModRating.h"
#include "shared/ModChatWin.h"
#include "shared/ModFun.h"

namespace qzn::rating {

// Returns the assistant's main window.
inline desktop::Hwnd startRatingChecker(desktop::TestDesktop& desk, process::RecordingBackend& processes) {
    ui::setProgramTitle(kProgramTitle);
    shared::setServedProgram(shared::Program::RatingChecker);
    process::setBackend(&processes);
    resetMemory();
    shared::curChatHwnd = 0;
    shared::acceptBuyerWindows = false;
    return desk.addWindow(desk.addProcess("Qzn智能客服.exe"), kFormClass, kAssistantCaption);
}

inline void endRatingChecker() {
    process::setBackend(nullptr);
    shared::curChatHwnd = 0;
}

} // namespace qzn::rating
