#pragma once
// The engine's view of the forms it touches. The engine uses no widgets: the main window and the
// settings dialog implement these interfaces, and tests give fakes. Every call runs on the
// user-interface thread; none of them throws.

#include "platform/desktop/Types.h"

#include <string>

namespace qzn::html {
class Page;
}

namespace qzn::engine {

// The controls of a form reached by their names, as showSettings and readSettings reach the
// settings dialog's ones. Items of a control array are named "OptSend(0)".
class ControlAccess {
public:
    virtual ~ControlAccess() = default;

    virtual bool hasControl(const std::string& name) const = 0;
    // Text boxes and labels: Text. A missing control reads as empty text and ignores a write.
    virtual std::string text(const std::string& name) const = 0;
    virtual void setText(const std::string& name, const std::string& text) = 0;
    // Option buttons: Value -1 (selected) or 0; check boxes: 0 or 1.
    virtual int value(const std::string& name) const = 0;
    virtual void setValue(const std::string& name, int value) = 0;
};

// The main window FrmKf as the engine sees it.
class KfHost {
public:
    virtual ~KfHost() = default;

    // The seller account box TxtMyName.
    virtual std::string myName() const = 0;
    virtual void setMyName(const std::string& text) = 0;

    // The hidden conversation log TxtHistory: text appended, then scrolled to its end.
    virtual void appendHistory(const std::string& text) = 0;
    virtual std::string historyText() const = 0;
    // The hidden poor-match log TxtFail.
    virtual void appendFail(const std::string& text) = 0;
    virtual std::string failText() const = 0;
    // The hidden scratch box TxtTemp.
    virtual void setTempText(const std::string& text) = 0;
    virtual std::string tempText() const = 0;

    // Lumo1.AddHTML on the chat display; nothing happens when the control is missing.
    virtual void addHtml(const std::string& html) = 0;

    // The idle follow-up timer Timer2 (5000 ms).
    virtual void startTimer2() = 0;
    virtual void stopTimer2() = 0;
    virtual bool timer2Enabled() const = 0;

    // Whether the main window is visible (shell notices are acted on only then).
    virtual bool isVisible() const = 0;
    // The main window's desktop window.
    virtual desktop::Hwnd hwnd() const = 0;

    // Rebuilds the phrase table of the phrase page from the database (the phrase manager calls
    // it after its changes, with two empty texts: every category, no search).
    virtual void CreateTB(const std::string& aType, const std::string& searchKeyStr) {
        (void)aType;
        (void)searchKeyStr;
    }
    // The phrase page "show.htm" in the main window's browser web; null while there is none.
    virtual html::Page* phrasePage() { return nullptr; }
};

// What start-up (Main) asks of the program's forms.
class StartupHost {
public:
    virtual ~StartupHost() = default;

    // Sets the main window's caption, which loads it (its load handler runs now), and shows it,
    // not modal. Returns the main window, or null when it could not be created.
    virtual KfHost* showMainWindow(const std::string& caption) = 0;
    // Loads the settings dialog hidden (its load handler runs now) and returns its controls.
    virtual ControlAccess* loadSettingsDialogHidden() = 0;
    // Ends the program: every form is closed; the caller returns at once.
    virtual void endProgram() = 0;
};

// The main window of the program, once start-up has shown it (null before and in engine tests
// that have none). The window sets it when it loads and clears it when it goes.
KfHost* kfHost();
void setKfHost(KfHost* host);

// The settings dialog's controls, once start-up has loaded it (null before).
ControlAccess* settingsDialog();
void setSettingsDialog(ControlAccess* dialog);

} // namespace qzn::engine
