#include "kefujiqiren/mainwindow/UpdateCheck.h"

#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/loop/Loop.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/ui/MessageBoxes.h"
#include "shared/ModFun.h"
#include "shared/ModServer.h"
#include "shared/Modini.h"

#include <string>

namespace qzn::mainwindow {

bool isNewerVersion(std::string_view ver) {
    return shared::isNewerVersion(ver, kOwnVersion);
}

void UpdateCheck::tick(loop::LoopTimer& timer) {
    if (m_updateCheckTicks < INT16_MAX)
        ++m_updateCheckTicks;
    if (m_updateCheckTicks == kUpdateCheckTick)
        run();
    if (m_updateCheckTicks >= kUpdateTimerLastTick)
        timer.setEnabled(false);
}

void UpdateCheck::run() {
    const std::string url = shared::makerUrl("/qzn/liveUpdate.txt");
    if (url.empty())
        return;
    const std::string list = paths::programFolder() + "\\liveUpdate.ini";
    if (!shared::downloadToFile(url, list))
        return;
    const std::string ver = shared::readIni("download", "ver", list);
    if (ver.empty() || !isNewerVersion(ver))
        return;
    showToast(kNewVersionToast);
    loop::doEvents();
    loop::sleepNoPump(300);
    // Started when the file is there; a missing (or not runnable) updater says so.
    const auto started =
        process::shell(paths::programFolder() + "\\qznLiveUpdate.exe", process::ShowMode::Normal);
    if (!started.ok)
        ui::msgBox("升级文件丢失了！", desktop::MB_ICONHAND);
}

} // namespace qzn::mainwindow
