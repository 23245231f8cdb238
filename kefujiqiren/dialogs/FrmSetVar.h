#pragma once
// The settings dialog as start-up needs it: the window with the controls that showSettings and
// readSettings reach by name. Its save handler belongs to the dialog's own work.

#include "kefujiqiren/dialogs/FormControls.h"
#include "platform/ui/Form.h"

class QGroupBox;

namespace qzn::dialogs {

class FrmSetVar : public ui::Form, public engine::ControlAccess {
public:
    // Loads the form (hidden); the load shows the settings record in the controls.
    explicit FrmSetVar(QWidget* parent = nullptr);
    ~FrmSetVar() override;

    // Loads the form again after it was closed; that load shows the settings record again. A
    // loaded form is left as it is.
    void loadForm();

    bool hasControl(const std::string& name) const override { return m_controls.hasControl(name); }
    std::string text(const std::string& name) const override { return m_controls.text(name); }
    void setText(const std::string& name, const std::string& text) override {
        m_controls.setText(name, text);
    }
    int value(const std::string& name) const override { return m_controls.value(name); }
    // Clearing "自动发送" selects "手动辅助发送", so the pair always shows one choice.
    void setValue(const std::string& name, int value) override;

private:
    FormControls m_controls;
    QGroupBox* m_frameSet = nullptr;
};

} // namespace qzn::dialogs
