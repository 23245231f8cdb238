#include "platform/ui/Application.h"

#include "platform/desktop/MessageBox.h"
#include "platform/loop/QtLoop.h"
#include "platform/ui/MessageBoxes.h"

namespace qzn::ui {

void useOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

Application::Application(int& argc, char** argv, const std::string& programTitle) {
    useOffscreenWithoutDisplay();
    m_app = std::make_unique<QApplication>(argc, argv);
    m_loop = std::make_unique<loop::QtLoop>();
    loop::setCurrent(m_loop.get());
    setProgramTitle(programTitle);
    installQtMessageBoxes();
}

Application::~Application() {
    desktop::setMessageBoxHandler({});
    if (&loop::current() == m_loop.get())
        loop::setCurrent(nullptr);
}

int Application::exec() {
    return QApplication::exec();
}

QApplication& testApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    useOffscreenWithoutDisplay();
    static int argc = 1;
    static char name[] = "qzn-widget-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace qzn::ui
