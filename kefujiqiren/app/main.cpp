// The assistant: the Qt application on the real loop, the program title, then Main; from there
// on the program lives in the message loop until its last form closes. No arguments are read.

#include "kefujiqiren/engine/Mod1Start.h"
#include "kefujiqiren/mainwindow/KfStartup.h"
#include "platform/ui/Application.h"
#include "shared/ModFun.h"

int main(int argc, char** argv) {
    qzn::ui::useOffscreenWithoutDisplay();
    qzn::ui::Application app(argc, argv, qzn::engine::kProgramTitle);
    qzn::shared::setServedProgram(qzn::shared::Program::Assistant);
    qzn::mainwindow::KfStartup forms;
    if (qzn::engine::Main(forms) == qzn::engine::StartResult::Ended)
        return 0;
    return app.exec();
}
