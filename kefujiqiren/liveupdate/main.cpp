// The live updater qznLiveUpdate: the Qt application on the real loop, the program title, then
// its one window; the program ends when the window closes. No arguments are read.

#include "kefujiqiren/liveupdate/frmLiveUpdate.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    qzn::ui::Application app(argc, argv, "qznLiveUpdate");
    app.setEndWithLastWindow(false);
    qzn::liveupdate::frmLiveUpdate form;
    form.setClosedHandler([] { qzn::ui::Application::end(0); });
    // A stop signal ends a download under way rather than wait for its end; nothing is installed.
    app.setStopHandler([&form] { form.cmdCancelClick(); });
    if (!form.load())
        return 0;
    form.show();
    return app.exec();
}
