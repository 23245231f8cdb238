#include "platform/ui/Application.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/MessageBox.h"
#include "platform/loop/QtLoop.h"
#include "platform/ui/MessageBoxes.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qzn::ui {

namespace {

std::optional<int>& endCode() {
    static std::optional<int> code;
    return code;
}

// A folder of our own user, not a link, that nobody else may enter.
bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

// Qt (and the web engine's sockets) want a runtime folder; without one Qt makes its own under
// /tmp and warns. One per user, created 0700; a folder of that name that is not private is
// not used, and a fresh one is made instead.
void provideRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string folder = base + "/qzn-runtime-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && !isPrivateFolder(folder)) {
        std::string pattern = base + "/qzn-runtime-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        folder = pattern;
    }
    if (isPrivateFolder(folder))
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
}

} // namespace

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

void prepareQtEnvironment() {
    useOffscreenWithoutDisplay();
    // The web engine shares its contexts with the application's; it must be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    provideRuntimeFolder();
}

Application::Application(int& argc, char** argv, const std::string& programTitle) {
    prepareQtEnvironment();
    endCode().reset();
    m_app = std::make_unique<QApplication>(argc, argv);
    installQtTranslations();
    m_loop = std::make_unique<loop::QtLoop>();
    loop::setCurrent(m_loop.get());
    adoptDisplayScreen();
    setProgramTitle(programTitle);
    installQtMessageBoxes();
}

Application::~Application() {
    desktop::setMessageBoxHandler({});
    if (&loop::current() == m_loop.get())
        loop::setCurrent(nullptr);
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
