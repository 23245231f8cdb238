#pragma once
// The engine's access to a form's controls by name, over the form's widgets (objectName).

#include "kefujiqiren/engine/KfHost.h"

#include <QPointer>
#include <QWidget>

namespace qzn::dialogs {

class FormControls : public engine::ControlAccess {
public:
    explicit FormControls(QWidget* form) : m_form(form) {}

    bool hasControl(const std::string& name) const override;
    // Text boxes, labels, buttons and frames: their text (multi-line boxes with CR LF).
    std::string text(const std::string& name) const override;
    void setText(const std::string& name, const std::string& text) override;
    // Option buttons -1 or 0; check boxes 0, 1 or 2 (grey).
    int value(const std::string& name) const override;
    // An option button set to 0 is cleared, as the original's are; a check box takes 0, 1 or 2 and
    // shows any other value as checked when it is 1 only.
    void setValue(const std::string& name, int value) override;

    QWidget* find(const std::string& name) const;

private:
    QPointer<QWidget> m_form;
};

} // namespace qzn::dialogs
