// The idle lock qznLock: the set-password form first; the program ends when its last form
// unloads (the lock screen after the right password, or the set-password form left without
// a lock), or at once by "退出". No arguments are read.

#include "desktoptools/lock/logo.h"
#include "desktoptools/lock/wuxian.h"
#include "platform/ui/Application.h"

#include <QPointer>

int main(int argc, char** argv) {
    qzn::ui::Application app(argc, argv, qzn::lock::kProgramTitle);
    app.setEndWithLastWindow(false);
    qzn::lock::LockGlobals globals;
    QPointer<qzn::lock::wuxian> lockScreen;
    auto* start = new qzn::lock::logo(globals);
    start->showLockScreen = [&] {
        lockScreen = new qzn::lock::wuxian(globals);
        lockScreen->onUnloaded = [] { qzn::ui::Application::end(0); };
        lockScreen->showLocked();
    };
    start->endProgram = [] { qzn::ui::Application::end(0); };
    start->onUnloaded = [&] {
        if (!lockScreen)
            qzn::ui::Application::end(0);
    };
    start->show();
    const int code = app.exec();
    delete lockScreen.data();
    delete start;
    return code;
}
