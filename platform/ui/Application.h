#pragma once
// The Qt application of a program or a widget test. Without a display Qt's offscreen platform
// is used. Programs run on the real loop over Qt's event loop; tests make a virtual loop current
// (platform/loop), whose pumping processes Qt's events, so widgets work under virtual time.

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qzn::loop {
class QtLoop;
}

namespace qzn::ui {

class FormDeletions;

// Chooses the offscreen platform when no display is set and no platform is asked for.
void useOffscreenWithoutDisplay();

// On a real display the desktop's screen is the display's, so centring and the toast's place
// follow it; offscreen the modelled screen stays.
void adoptDisplayScreen();
// What Qt needs before its application object: contexts shared for the web engine, a runtime
// folder of the run when the session gives none (paths/RuntimeFolder) and quietQtMessages.
// Called by Application and testApplication; a program that makes its own QApplication calls it
// first.
void prepareQtEnvironment();
// Qt's and the web engine's own messages that tell the user nothing stay off standard error:
// Qt's info and debug categories (QT_LOGGING_RULES still wins), the platform's and the web
// engine's notes on what they do without (a sandbox, a graphics backend, a window feature of the
// platform plugin), and the web engine's own log below fatal (unless QTWEBENGINE_CHROMIUM_FLAGS
// names a --log-level). Offscreen, where no graphics context can be made, the web engine draws
// without one from the start (--disable-gpu). Warnings and errors of any other kind, and the
// programs' own lines, stay. Before the application object, once per process.
void quietQtMessages();
// The web engine's sandbox cannot start for root (a container, a fresh machine): run as root,
// the program's web engine runs without it, which it says once on standard error. For other
// users the sandbox stays; a sandbox the caller turned off (QTWEBENGINE_DISABLE_SANDBOX)
// stays off, unsaid. Before the application object.
void allowWebEngineAsRoot(const std::string& program);

// Qt's own texts in Chinese, as every text the seller reads: the standard dialogs (the open-file
// dialog), the text boxes' context menus, the web views' menus. Loaded once for the running Qt
// application from Qt's translations; where they are not installed Qt's texts stay as they are
// and the result is false. Application and testApplication call it; a program that makes its
// own QApplication calls it after.
bool installQtTranslations();

// Whether the form was unloaded for good and waits to be deleted (below): whoever makes a form
// that goes on its unload makes a new one rather than showing this one again.
bool awaitsDeletion(const QWidget* form);

// A program's start: a display Qt would use must answer (xDisplayProblem), and it joins its
// desktop (desktop::joinSessionDesktop); a program that cannot ends here with code 1 and the
// reason in one line on standard error. Then the QApplication,
// Qt's translations, the real loop made current, the program title for message boxes and the Qt message boxes
// installed. SIGTERM, SIGINT and SIGHUP end the program's loop as end(128 + signal) does (a
// second one ends it at once), and so does its desktop service going, as end(1); its runtime
// folder goes when the application does.
// A form deleted on its unload (WA_DeleteOnClose) goes only when the main loop is about to wait
// with nothing nested in it, never inside a message box or a wait that pumps: a handler of the
// form's own may be waiting there, and it goes on when that wait ends. Whatever form is left
// when the program ends goes before the application, so no web page outlives its profile.
class Application {
public:
    enum class Engine { Widgets, Web }; // Web: the program has web pages (allowWebEngineAsRoot)
    Application(int& argc, char** argv, const std::string& programTitle, Engine engine = Engine::Widgets);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    QApplication& qt() { return *m_app; }
    // Runs Qt's event loop until the program ends: by end(), or, unless turned off, when the
    // last window closes. Returns the exit code; at once when end() came first.
    int exec();
    // Whether the last window closing ends the program (the default). A program that ends when
    // one form unloads turns it off and calls end() itself.
    void setEndWithLastWindow(bool on);
    // Called when a stop signal has ended the loop: work under way that would hold the end for
    // its own time-out (a transfer) is stopped here.
    void setStopHandler(std::function<void()> handler) { m_onStop = std::move(handler); }

    // Ends the program with the code once the handler running now has returned; before
    // exec(), exec() returns at once.
    static void end(int code = 0);
    static bool ending();

private:
    void endOnStopSignals();
    void endWithTheDesktop();
    void deleteRemainingForms();

    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<loop::QtLoop> m_loop;
    std::unique_ptr<QSocketNotifier> m_signals;
    std::unique_ptr<QTimer> m_desktopWatch;
    std::unique_ptr<FormDeletions> m_formDeletions;
    std::function<void()> m_onStop;
};

// For widget tests: one QApplication for the process (offscreen without a display), created on
// first use. It leaves the loop and the message-box handler alone.
QApplication& testApplication();

} // namespace qzn::ui
