// The timed shutdown 暮钟: one form; closing it ends the program (a shutdown already asked for
// still happens). No arguments are read.

#include "desktoptools/shutdown/Form1.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    qzn::ui::Application app(argc, argv, qzn::shutdown::kProgramTitle);
    auto* form = new qzn::shutdown::Form1;
    form->show();
    const int code = app.exec();
    delete form;
    return code;
}
