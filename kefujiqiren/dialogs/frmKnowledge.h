#pragma once
// The knowledge-base editor: lists the entries of qzn_qst with a search and an approval filter,
// edits one entry, approves or holds back the checked ones, deletes the checked ones after a
// question, and opens the keyword dialog for new entries.

#include "platform/ui/Form.h"

#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace qzn::ui {
class ListView;
}

namespace qzn::dialogs {

inline constexpr const char* kKnowledgeCaption = "知识库：问题-答案";

class frmKnowledge : public ui::Form {
public:
    explicit frmKnowledge(QWidget* parent = nullptr);

    // Loads the form again after an unload (the load lists the entries and places the window).
    void loadForm();

    // Fills the list from the table with the search text and the selected filter; the number of
    // rows listed, 0 on failure (the rows listed so far stay, LblRCT keeps its text).
    int GetListQST(ui::ListView& list, const std::string& tblName1, int tblIndex, const std::string& keyStr);

    // Handlers, by the controls' names.
    void Option1_MouseUp(int index);
    void Text1_KeyUp();
    void Lv1_MouseUp(Qt::MouseButton button);
    void cmdEdit_Click();
    void Command1_Click();
    void Command2_Click(int index);

    ui::ListView* Lv1() const { return m_lv1; }
    QLineEdit* txtKeyWord() const { return m_txtKeyWord; }
    QPlainTextEdit* TxtQST() const { return m_txtQST; }
    QPlainTextEdit* TxtResult() const { return m_txtResult; }
    QLineEdit* Text1() const { return m_text1; }
    QLineEdit* txtId() const { return m_txtId; }
    QLineEdit* TxtPass() const { return m_txtPass; }
    QLabel* LblRCT() const { return m_lblRCT; }
    QRadioButton* Option1(int index) const { return m_option1[index]; }

    // The texts of the three boxes (multi-line ones with CR LF).
    std::string keywordText() const;
    std::string questionText() const;
    std::string answerText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onLoad();
    void RefreshList();
    void DeleteCheckedRecords();
    // The id in a row's hidden column; none when it is no number.
    std::optional<std::int64_t> rowId(int row) const;

    ui::ListView* m_lv1 = nullptr;
    QLineEdit* m_txtKeyWord = nullptr;
    QPlainTextEdit* m_txtQST = nullptr;
    QPlainTextEdit* m_txtResult = nullptr;
    QLineEdit* m_text1 = nullptr;
    QLineEdit* m_txtId = nullptr;
    QLineEdit* m_txtPass = nullptr;
    QLabel* m_lblRCT = nullptr;
    QRadioButton* m_option1[3] = {};
};

// The program's editor, loaded when it is not; shown modeless at the main window's right edge.
frmKnowledge& knowledgeForm();
frmKnowledge& showKnowledgeForm();

} // namespace qzn::dialogs
