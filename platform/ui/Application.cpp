#include "platform/ui/Application.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/RemoteDesktop.h"
#include "platform/loop/QtLoop.h"
#include "platform/paths/RuntimeFolder.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/XDisplay.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qzn::ui {

namespace {

std::optional<int>& endCode() {
    static std::optional<int> code;
    return code;
}

// The write end of the pipe through which a stop signal reaches the loop.
int g_signalPipe = -1;

void noteEndSignal(int signal) {
    const char c = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe, &c, 1);
}

// Messages of Qt and the web engine that say nothing the user can act on; see quietQtMessages.
bool isQtNoise(const QMessageLogContext& context, const QString& message) {
    const QString text = message.trimmed();
    const QLatin1String category(context.category ? context.category : "default");
    if (category == QLatin1String("js"))
        return text == QLatin1String("ResizeObserver loop limit exceeded"); // a browser's harmless notice
    if (category != QLatin1String("default"))
        return false;
    return text == QLatin1String("Sandboxing disabled by user.") ||
           text == QLatin1String("No suitable graphics backend found") ||
           text.startsWith(QLatin1String("WebEngineContext used before QtWebEngineCore::initialize()")) ||
           text.startsWith(QLatin1String("This plugin does not support"));
}

QtMessageHandler g_nextMessageHandler = nullptr;

void dropQtNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && isQtNoise(context, message))
        return;
    if (g_nextMessageHandler)
        g_nextMessageHandler(type, context, message);
}

// Adds a switch to the web engine's command line unless one of that name is there already.
void addWebEngineSwitch(const char* name, const char* value) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray given(name);
    for (const QByteArray& flag : flags.simplified().split(' '))
        if (flag == given || flag.startsWith(given + '='))
            return;
    if (!flags.isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + name + value);
}

std::string programName(char** argv) {
    const std::string path = argv && argv[0] ? argv[0] : "program";
    return path.substr(path.rfind('/') + 1);
}

constexpr const char* kAwaitsDeletion = "qznAwaitsDeletion";
constexpr const char* kDeletionReleased = "qznDeletionReleased";

bool isForm(const QWidget* widget) {
    const FormWindow* form = FormWindow::of(widget);
    return form && form->widget() == widget;
}

} // namespace

// Holds back the deletion of forms (Qt's deferred delete) until the main loop is about to wait:
// Qt deletes an object once the scope that asked for it has returned, but a form unloaded inside
// a nested loop (a message box, a wait that pumps) is asked for deeper than a handler of its own
// that may be waiting in that loop. Asked again from the main loop, the deletion comes at the
// main loop's next turn, with no handler below it.
class FormDeletions : public QObject {
public:
    FormDeletions() {
        QCoreApplication::instance()->installEventFilter(this);
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &FormDeletions::release);
    }

    // The forms still held back, for the program's end.
    std::vector<QPointer<QWidget>> takeWaiting() { return std::exchange(m_waiting, {}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::DeferredDelete || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!isForm(widget) || widget->property(kDeletionReleased).toBool())
            return false;
        widget->setProperty(kAwaitsDeletion, true);
        if (std::find(m_waiting.begin(), m_waiting.end(), widget) == m_waiting.end())
            m_waiting.emplace_back(widget);
        return true;
    }

private:
    void release() {
        // Only the main loop: inside a nested one the handler that started it still runs.
        if (m_waiting.empty() || QThread::currentThread()->loopLevel() > 1)
            return;
        for (const QPointer<QWidget>& widget : takeWaiting()) {
            if (!widget)
                continue;
            widget->setProperty(kDeletionReleased, true);
            widget->deleteLater();
        }
    }

    std::vector<QPointer<QWidget>> m_waiting;
};

bool awaitsDeletion(const QWidget* form) {
    return form && form->property(kAwaitsDeletion).toBool();
}

bool installQtTranslations() {
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Once per application object: the translators live as its children.
    if (app->property("qznTranslated").toBool())
        return true;
    // Dates, sizes and names in Qt's dialogs (the open-file dialog's list) as in China.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool any = false;
    for (const char* catalog : {"qtbase_zh_CN", "qtwebengine_zh_CN"}) {
        auto* translator = new QTranslator(app);
        if (translator->load(QString::fromLatin1(catalog), folder) &&
            QCoreApplication::installTranslator(translator))
            any = true;
        else
            delete translator;
    }
    app->setProperty("qznTranslated", any);
    return any;
}

void useOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void adoptDisplayScreen() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        if (r.width() > 0 && r.height() > 0)
            desktop::current().setScreenSize(r.width(), r.height());
    }
}

void quietQtMessages() {
    static bool quiet = false;
    if (quiet)
        return;
    quiet = true;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.*.debug=false\nqt.*.info=false"));
    g_nextMessageHandler = qInstallMessageHandler(dropQtNoise);
    addWebEngineSwitch("--log-level", "=3");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        addWebEngineSwitch("--disable-gpu", "");
}

void prepareQtEnvironment() {
    useOffscreenWithoutDisplay();
    quietQtMessages();
    // The web engine shares its contexts with the application's; it must be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    paths::provideRuntimeFolder();
}

void allowWebEngineAsRoot(const std::string& program) {
    if (::geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fprintf(stderr, "%s: running as root, the web engine runs without its sandbox\n", program.c_str());
}

Application::Application(int& argc, char** argv, const std::string& programTitle, Engine engine) {
    const std::string name = programName(argv);
    // A display that does not answer would abort Qt's X11 platform with lines of its own.
    if (const std::string problem = xDisplayProblem(true); !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
        std::exit(1);
    }
    // The program's desktop comes first: without it nothing of the program can work.
    if (const std::string error = desktop::joinSessionDesktop(); !error.empty()) {
        std::fprintf(stderr, "%s: cannot join the desktop: %s\n", name.c_str(), error.c_str());
        std::exit(1);
    }
    if (engine == Engine::Web)
        allowWebEngineAsRoot(name);
    prepareQtEnvironment();
    endCode().reset();
    m_app = std::make_unique<QApplication>(argc, argv);
    installQtTranslations();
    m_loop = std::make_unique<loop::QtLoop>();
    loop::setCurrent(m_loop.get());
    adoptDisplayScreen();
    setProgramTitle(programTitle);
    installQtMessageBoxes();
    endOnStopSignals();
    endWithTheDesktop();
    m_formDeletions = std::make_unique<FormDeletions>();
}

Application::~Application() {
    // While the loop is still current and before the application takes the web profiles with it.
    deleteRemainingForms();
    desktop::setMessageBoxHandler({});
    if (&loop::current() == m_loop.get())
        loop::setCurrent(nullptr);
    m_signals.reset();
    m_desktopWatch.reset();
    m_app.reset();
    paths::removeRuntimeFolder();
}

void Application::deleteRemainingForms() {
    // Those held back first, then the forms still loaded, the last loaded first, then those
    // unloaded and left.
    auto waiting = m_formDeletions->takeWaiting();
    m_formDeletions.reset();
    for (const QPointer<QWidget>& widget : waiting)
        delete widget.data();
    const auto loaded = loadedForms();
    std::vector<QPointer<QWidget>> forms;
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        forms.emplace_back((*it)->widget());
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (!widget->parentWidget() && isForm(widget))
            forms.emplace_back(widget);
    for (const QPointer<QWidget>& widget : forms)
        if (widget && !widget->parentWidget())
            delete widget.data();
}

void Application::endOnStopSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_signalPipe = fds[1];
    m_signals = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    QObject::connect(m_signals.get(), &QSocketNotifier::activated, [this, fd = fds[0]] {
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return;
        end(128 + c);
        if (m_onStop)
            m_onStop();
    });
    // Once: a second signal of the kind ends the program at once, as it would have before.
    struct sigaction action {};
    action.sa_handler = noteEndSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void Application::endWithTheDesktop() {
    auto* remote = dynamic_cast<desktop::RemoteDesktop*>(&desktop::current());
    if (!remote)
        return;
    // The connection has said that its service has gone; a program started by another (a tool
    // from the assistant's menu, in a session of its own) would stay otherwise.
    m_desktopWatch = std::make_unique<QTimer>();
    QObject::connect(m_desktopWatch.get(), &QTimer::timeout, [remote] {
        if (!remote->connected())
            end(1);
    });
    m_desktopWatch->start(250);
}

int Application::exec() {
    if (endCode())
        return *endCode();
    const int code = QApplication::exec();
    return endCode() ? *endCode() : code;
}

void Application::setEndWithLastWindow(bool on) {
    QApplication::setQuitOnLastWindowClosed(on);
}

void Application::end(int code) {
    if (endCode())
        return;
    endCode() = code;
    // Posted, so that the handler asking for it (a form's unload with its waits) finishes first.
    if (auto* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [code] { QCoreApplication::exit(code); });
}

bool Application::ending() {
    return endCode().has_value();
}

QApplication& testApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        installQtTranslations();
        return *app;
    }
    prepareQtEnvironment();
    static int argc = 1;
    static char name[] = "qzn-widget-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    installQtTranslations();
    return *app;
}

} // namespace qzn::ui
