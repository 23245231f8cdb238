#include "kefujiqiren/mainwindow/KfStartup.h"

#include "kefujiqiren/dialogs/FrmSetVar.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "platform/ui/Form.h"

namespace qzn::mainwindow {

KfStartup::~KfStartup() {
    delete m_setVar.data();
    delete m_main.data();
}

FrmKf* KfStartup::mainWindow() const {
    return m_main.data();
}

dialogs::FrmSetVar* KfStartup::settingsWindow() const {
    return m_setVar.data();
}

engine::KfHost* KfStartup::showMainWindow(const std::string& caption) {
    if (!m_main)
        m_main = new FrmKf();
    m_main->setWindowTitle(QString::fromStdString(caption));
    m_main->formWindow().centerOnScreen();
    m_main->show();
    return m_main;
}

engine::ControlAccess* KfStartup::loadSettingsDialogHidden() {
    if (!m_setVar)
        m_setVar = new dialogs::FrmSetVar();
    m_setVar->hide();
    return m_setVar;
}

void KfStartup::endProgram() {
    m_ended = true;
    // Every form goes, without the main window's unload waits.
    for (ui::FormWindow* f : ui::loadedForms())
        if (QWidget* w = f->widget())
            w->hide();
    delete m_setVar.data();
    delete m_main.data();
}

} // namespace qzn::mainwindow
