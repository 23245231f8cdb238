#include "platform/skin/QtSkinEngine.h"

#include "platform/paths/Paths.h"
#include "platform/skin/IndicatorStyle.h"
#include "platform/skin/TextColours.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <QWidget>

namespace qzn::skin {
namespace {

// Skin files are small; anything larger is not one of ours.
constexpr qint64 kMaxSkinBytes = 1 << 20;

bool isGlassWindow(const QWidget* w) {
    if (!w->isWindow())
        return false;
    Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// What every skin keeps of the forms' design. Before the skin: a disabled option button, check
// box or text box looks disabled even where the skin colours every widget's text and box (a rule
// of the skin's own for them still wins); a disabled box shows the face it stands on. After it: a button's
// caption has its design width, which the skin's side padding would cut (a caption narrower than its button
// stays centred either way); a label shows what lies under it, as the forms' labels are transparent, so a
// skin's background for every widget does not blot out the frame line or picture a label stands on.
const char* const kDesignRulesBefore =
    "QRadioButton:disabled, QCheckBox:disabled { color: #8c8c8c; }\n"
    "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled {\n"
    "  color: #8c8c8c; background-color: transparent; }\n";
const char* const kDesignRulesAfter = "\nQPushButton { padding-left: 1px; padding-right: 1px; }\n"
                                      "QLabel { background-color: transparent; }\n";

} // namespace

QString designSheet(const QString& skinSheet) {
    return QString::fromLatin1(kDesignRulesBefore) + skinSheet + QString::fromLatin1(kDesignRulesAfter);
}

std::optional<QString> readSkinFile(const std::string& file) {
    if (file.empty())
        return std::nullopt;
    QFile f(QString::fromStdString(paths::toNative(file)));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSkinBytes)
        return std::nullopt;
    QByteArray bytes = f.read(kMaxSkinBytes + 1);
    if (bytes.size() > kMaxSkinBytes)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (!text.startsWith(QLatin1String(kSkinHeader)))
        return std::nullopt;
    return text;
}

QString defaultSkinSheet() {
    return QStringLiteral(R"(/* qzn-skin 1: built-in default */
QWidget { background-color: #e8f2fc; color: #1b2b3c; font-size: 9pt; }
QMenuBar { background-color: #cfe4f8; border-bottom: 1px solid #8fb8e0; }
QMenuBar::item:selected, QMenu::item:selected { background-color: #2677c5; color: #ffffff; }
QMenu { background-color: #f6fbff; border: 1px solid #8fb8e0; }
QPushButton { background-color: #d6e9fb; border: 1px solid #6fa3d6; border-radius: 3px; padding: 3px 10px; }
QPushButton:hover { background-color: #bcdcfa; }
QPushButton:pressed { background-color: #9cc8f3; }
QPushButton:disabled { color: #8a9aab; border-color: #b5c9dc; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled {
  color: #748596; background-color: #e8f2fc; }
QRadioButton:disabled, QCheckBox:disabled { color: #748596; }
QLineEdit, QTextEdit, QPlainTextEdit, QListWidget, QTreeWidget, QComboBox {
  background-color: #ffffff; border: 1px solid #8fb8e0; selection-background-color: #2677c5; }
QGroupBox { border: 1px solid #8fb8e0; border-radius: 4px; margin-top: 8px; }
QGroupBox::title { subcontrol-origin: margin; left: 6px; color: #1f5f9f; }
QHeaderView::section { background-color: #cfe4f8; border: 1px solid #8fb8e0; padding: 2px; }
)");
}

QtSkinEngine::QtSkinEngine() = default;

QtSkinEngine::~QtSkinEngine() {
    if (m_filtering && qApp)
        qApp->removeEventFilter(this);
}

int QtSkinEngine::attach() {
    applySheet(defaultSkinSheet());
    return 1;
}

int QtSkinEngine::attachEx(const std::string& file, const std::string&) {
    std::optional<QString> sheet = readSkinFile(file);
    if (!sheet)
        return 0;
    applySheet(*sheet);
    return 1;
}

int QtSkinEngine::setAero(int on) {
    if (on != 0 && on != 1)
        return 0;
    m_aero = on == 1;
    applyGlass();
    return 1;
}

void QtSkinEngine::applySheet(const QString& sheet) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The indicators' drawing lies under every skin's sheet; the application owns the style and
    // deletes it when another one is set, after which it is put back here.
    static QPointer<QStyle> indicators;
    if (!indicators) {
        indicators = new IndicatorStyle;
        QApplication::setStyle(indicators);
    }
    app->setStyleSheet(designSheet(sheet));
    // Every widget has the new look now; the forms' text colours are chosen for it at once.
    refreshTextColours();
}

void QtSkinEngine::applyGlass() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Windows shown later take the glass from the filter; those open now are set here.
    if (!m_filtering) {
        app->installEventFilter(this);
        m_filtering = true;
    }
    const double opacity = m_aero ? kGlassOpacity : 1.0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isGlassWindow(w))
            w->setWindowOpacity(opacity);
}

bool QtSkinEngine::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (isGlassWindow(w))
            w->setWindowOpacity(m_aero ? kGlassOpacity : 1.0);
    }
    return false;
}

} // namespace qzn::skin
