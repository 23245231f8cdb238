#pragma once
// The keyword entry dialog: adds one knowledge entry (keywords, sample question, answer),
// approved at once, and reports it to the maker's server. It stays open for the next entry.
// Other windows fill its three boxes before showing it (the training dialog's last trial).

#include "platform/ui/Form.h"

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qzn::dialogs {

inline constexpr const char* kKeyWordCaption = "添加关键字和问题、答案";

class FrmKeyWord : public ui::Form {
public:
    explicit FrmKeyWord(QWidget* parent = nullptr);

    // Loads the form again after an unload, with empty boxes; a loaded form is left as it is.
    void loadForm();

    // The boxes' texts (multi-line boxes with CR LF).
    void setTexts(const std::string& keyword, const std::string& question, const std::string& answer);
    std::string keywordText() const;
    std::string questionText() const;
    std::string answerText() const;

    // The click of "添 加": checks the boxes, stores the entry, reports it.
    void CmdSave_Click();

    QLineEdit* txtKeyWord() const { return m_txtKeyWord; }
    QPlainTextEdit* TxtQST() const { return m_txtQST; }
    QPlainTextEdit* TxtResult() const { return m_txtResult; }

private:
    QLineEdit* m_txtKeyWord = nullptr;
    QPlainTextEdit* m_txtQST = nullptr;
    QPlainTextEdit* m_txtResult = nullptr;
};

// The program's keyword dialog, loaded (with empty boxes) when it is not loaded.
FrmKeyWord& keyWordForm();
// Shows the program's keyword dialog modeless and in front; the second form fills the three
// boxes first.
FrmKeyWord& showKeyWordForm();
FrmKeyWord& showKeyWordForm(const std::string& keyword, const std::string& question,
                            const std::string& answer);

} // namespace qzn::dialogs
