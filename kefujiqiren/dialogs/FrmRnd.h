#pragma once
// The random-reply list: the rows of qzn_rnd (the replies the robot draws from when nothing in
// the knowledge base matches), with add, change and delete. The robot loads the replies at
// start-up, so changes here reach it at the assistant's next start.

#include "platform/ui/Form.h"
#include "platform/ui/ListView.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace qzn::dialogs {

class FrmRnd : public ui::Form {
public:
    explicit FrmRnd(QWidget* parent = nullptr);

    // Fills the list from the table and returns the number of rows read; 0 when the database
    // cannot be read.
    int GetList(ui::ListView& ListView, const std::string& tblName1, int tblIndex);

    void cmdAddClick();
    void cmdEditClick();
    void lv1Click();
    // The right button released over the list deletes the selected row after a question.
    void lv1MouseUp(Qt::MouseButton button);

    QLineEdit* TxtAdd() const { return m_txtAdd; }
    QLineEdit* txtEdit() const { return m_txtEdit; }
    QLineEdit* txtId() const { return m_txtId; }
    QPushButton* cmdAdd() const { return m_cmdAdd; }
    QPushButton* cmdEdit() const { return m_cmdEdit; }
    ui::ListView* Lv1() const { return m_lv1; }

private:
    void RefreshList();

    QLineEdit* m_txtAdd = nullptr;
    QLineEdit* m_txtEdit = nullptr;
    QLineEdit* m_txtId = nullptr;
    QPushButton* m_cmdAdd = nullptr;
    QPushButton* m_cmdEdit = nullptr;
    ui::ListView* m_lv1 = nullptr;
};

} // namespace qzn::dialogs
