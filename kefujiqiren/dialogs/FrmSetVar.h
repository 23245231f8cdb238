#pragma once
// The settings dialog: the seller edits the robot's settings record and saves it into the single
// row of qzn_setting. It shows and takes the record through showSettings and readSettings, which
// reach its controls by name; start-up loads it hidden, the menu's "参数设置" shows it.

#include "kefujiqiren/dialogs/FormControls.h"
#include "platform/ui/Form.h"

class QGroupBox;
class QLineEdit;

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

    // The change of a number box: a text that is no whole number gets "请输入数字" and the focus.
    void checkNumerBox(QLineEdit* txtBox);
    // The click of "保  存 ": checks every box, writes the row, takes the values over and closes.
    void CmdSave_Click();

    QLineEdit* box(const std::string& name) const;

private:
    FormControls m_controls;
    QGroupBox* m_frameSet = nullptr;
};

} // namespace qzn::dialogs
