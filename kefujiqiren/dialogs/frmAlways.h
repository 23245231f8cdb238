#pragma once
// The stock-phrase manager: the rows of qzn_always (newest first) with add and report, change,
// delete, the categories in use, and the import of phrases from a spreadsheet. After each change
// the main window rebuilds its phrase page.

#include "platform/ui/Form.h"
#include "platform/ui/ListView.h"

#include <array>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace qzn::dialogs {

// The open-file procedure of the common-dialog module: the chosen path, or empty text when the
// dialog was cancelled (never a path chosen earlier). The last chosen path's folder is where the
// next dialog opens.
std::string showOpenDialog(const std::string& filter);

class frmAlways : public ui::Form {
public:
    explicit frmAlways(QWidget* parent = nullptr);

    // Fills the list (newest first) and the category list; the number of rows read, 0 when the
    // database cannot be read (after a message box with the reason).
    int GetList(ui::ListView& ListView, const std::string& tblName1, int tblIndex);

    void cmdAddClick();
    void cmdEditClick();
    void cmdImportClick();
    void lv1Click();
    void lv1MouseUp(Qt::MouseButton button);
    void label2Click();
    void lstFenleiClick();
    // Imports the phrases of column 4 from row 7 on, while column 2 is not empty, up to row 10000,
    // into the category (empty: "默认"); all or nothing. The column number is asked for by the
    // dialog but the phrases always come from column 4.
    void importPhrasesFromExcel(int column, const std::string& category);

    QLineEdit* TxtAdd() const { return m_txtAdd; }
    QLineEdit* TxtKey() const { return m_txtKey; }
    QLineEdit* txtEdit() const { return m_txtEdit; }
    QLineEdit* TxtEditkey() const { return m_txtEditkey; }
    QLineEdit* txtId() const { return m_txtId; }
    QLineEdit* TxtCols() const { return m_txtCols; }
    QLineEdit* TxtKey2() const { return m_txtKey2; }
    QPushButton* cmdAdd() const { return m_cmdAdd; }
    QPushButton* cmdEdit() const { return m_cmdEdit; }
    QPushButton* cmdImport() const { return m_cmdImport; }
    QListWidget* LstFenlei() const { return m_lstFenlei; }
    QGroupBox* FrameFenlei() const { return m_frameFenlei; }
    QLabel* Label2(int index) const { return m_label2.at(static_cast<std::size_t>(index)); }
    ui::ListView* Lv1() const { return m_lv1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshList();
    void rebuildPhrasePage();
    void sendPhraseReport(const std::string& phrase, const std::string& category);

    QLineEdit* m_txtAdd = nullptr;
    QLineEdit* m_txtKey = nullptr;
    QLineEdit* m_txtEdit = nullptr;
    QLineEdit* m_txtEditkey = nullptr;
    QLineEdit* m_txtId = nullptr;
    QLineEdit* m_txtCols = nullptr;
    QLineEdit* m_txtKey2 = nullptr;
    QPushButton* m_cmdAdd = nullptr;
    QPushButton* m_cmdEdit = nullptr;
    QPushButton* m_cmdImport = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command3 = nullptr;
    QListWidget* m_lstFenlei = nullptr;
    QGroupBox* m_frameFenlei = nullptr;
    std::array<QLabel*, 5> m_label2{};
    ui::ListView* m_lv1 = nullptr;
};

} // namespace qzn::dialogs
