#pragma once
// The update check on the main window's timer TimConfirm (9000 ms): ticks 1 to 19 only count,
// tick 20 fetches the update list from the maker's server into "liveUpdate.ini" in the program
// folder and, when it offers a newer version than this one, shows the toast and starts the
// live updater; tick 30 switches the timer off. No maker's server set: no request.

#include "platform/loop/LoopTimer.h"
#include "shared/ModVersion.h"

#include <cstdint>
#include <string_view>

namespace qzn::mainwindow {

// The program's own version, and what the update list's version is compared with.
inline constexpr const char* kOwnVersion = shared::kOwnVersion;
inline constexpr int kUpdateCheckTick = 20;
inline constexpr int kUpdateTimerLastTick = 30;
inline constexpr const char* kNewVersionToast =
    "青禾宝 有新版本发布，现在将在线升级,请保存好当前的智能客服操作";

// The version rule: every "." becomes "0" and the result, read as a 32-bit integer, must be
// greater than kOwnVersion read the same way (10000). Not numeric, or too large for 32 bits:
// not newer.
bool isNewerVersion(std::string_view ver);

class UpdateCheck {
public:
    // One tick of TimConfirm.
    void tick(loop::LoopTimer& timer);
    // The check of tick 20: list, version, toast, updater.
    void run();
    std::int16_t ticks() const { return m_updateCheckTicks; }

private:
    std::int16_t m_updateCheckTicks = 0;
};

} // namespace qzn::mainwindow
