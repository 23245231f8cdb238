/*
 * Starts the rating checker. If the assistant form is not running, it shows an error and returns
 * nothing to run. If a panel is already open, it restores that panel and brings it forward instead
 * of opening a second one. Otherwise it sets the ini path and the toast design, creates and shows
 * the panel, and returns it. The caller owns the returned panel.
 */
#include "ratingchecker/forms/RatingStart.h"

#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/desktop/Api.h"
#include "platform/paths/Paths.h"
#include "platform/ui/MessageBoxes.h"
#include "ratingchecker/app/ModRating.h"
#include "ratingchecker/forms/FrmWW.h"
#include "shared/ModChatWin.h"
#include "shared/ModFun.h"

namespace qzn::rating {

namespace dt = qzn::desktop;

namespace {

// A top-level window by caption whose class is the forms' class; 0 when there is none.
dt::Hwnd findForm(const char* caption) {
    // The window is found by caption alone; the class check then rejects another program's window
    // that has the same caption.
    const dt::Hwnd h = dt::findWindow(std::nullopt, std::string(caption));
    if (h == 0 || shared::getClassText(h) != kFormClass)
        return 0;
    return h;
}

} // namespace

std::unique_ptr<FrmWW> Main() {
    if (findForm(kAssistantCaption) == 0) {
        const std::string crlf = "\r\n";
        ui::msgBox(std::string("你还没安装或运行[") + kAssistantCaption + "]" + crlf + crlf +
                       "本程序监测旺旺模块无法载入" + crlf + crlf + "请先安装及运行[" + kAssistantCaption +
                       "]",
                   dt::MB_ICONERROR | dt::MB_OK, std::string("安装提示"));
        return nullptr;
    }
    if (const dt::Hwnd running = findForm(kPanelCaption); running != 0) {
        shared::windowCommand(running, shared::WindowCode::ShowNormal);
        dt::setForegroundWindow(running);
        return nullptr;
    }
    // The ini path and the toast design are set before the panel is constructed.
    memory().iniPath = paths::programFolder() + "\\qzn.ini";
    mainwindow::setToastDesign(mainwindow::ToastDesign::ratingChecker());
    auto panel = std::make_unique<FrmWW>();
    panel->setWindowTitle(QString::fromUtf8(kPanelCaption));
    shared::acceptBuyerWindows = true;
    panel->show();
    return panel;
}

} // namespace qzn::rating
