#pragma once
// The calendar window: a fixed tool window that shows the page "rili.htm" from the program
// folder. The browser is larger than the window, so its right and lower parts are cut off.

#include "platform/ui/Form.h"

class QWebEngineView;

namespace qzn::mainwindow {

class frmrili : public ui::Form {
    Q_OBJECT
public:
    explicit frmrili(QWidget* parent = nullptr);

    QWebEngineView* web1() const { return m_web1; }

private:
    QWebEngineView* m_web1 = nullptr;
};

// The program's calendar window, loaded (and its page navigated) when none is open; closing it
// unloads it, so the next call loads the page again.
frmrili& calendarForm();

} // namespace qzn::mainwindow
