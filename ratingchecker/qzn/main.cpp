// The rating checker: the Qt application on the real loop, the program title, then Main; from
// there on the program lives in the message loop until the panel unloads. No arguments are read.

#include "platform/ui/Application.h"
#include "ratingchecker/app/ModRating.h"
#include "ratingchecker/forms/FrmWW.h"
#include "ratingchecker/forms/RatingStart.h"
#include "shared/ModFun.h"

int main(int argc, char** argv) {
    qzn::ui::Application app(argc, argv, qzn::rating::kProgramTitle);
    app.setEndWithLastWindow(false);
    qzn::shared::setServedProgram(qzn::shared::Program::RatingChecker);
    std::unique_ptr<qzn::rating::FrmWW> panel = qzn::rating::Main();
    if (!panel)
        return 0;
    panel->setUnloadedHandler([] { qzn::ui::Application::end(0); });
    const int code = app.exec();
    panel.reset();
    return code;
}
