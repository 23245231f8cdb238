// The library's plain C entry points: the host creates the control through them after looking
// up the library by ProgID.

#include "chatdisplay/DLumo.h"
#include "chatdisplay/LumoCtrl.h"

#include <QApplication>

#define LUMO_EXPORT extern "C" __attribute__((visibility("default")))

// Creates a control as a child of the parent widget (a QWidget*, may be null); returns its
// qzn::lumo::DLumo*, or null when no widget application runs.
LUMO_EXPORT void* LumoCreateControl(void* parentWidget) {
    try {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            return nullptr;
        auto* control = new qzn::lumo::LumoCtrl(static_cast<QWidget*>(parentWidget));
        return static_cast<qzn::lumo::DLumo*>(control);
    } catch (...) {
        return nullptr;
    }
}

LUMO_EXPORT const char* LumoProgId() {
    return qzn::lumo::kProgId;
}
