/*
 * Implements the chat display control on top of an inner LumoHtmlDlg, which the constructor
 * creates and points at its start page. The named members forward to that inner window, while the
 * three properties are plain fields that only resizeEvent reads, so a new border or scroll setting
 * shows at the next resize. invoke is the late-bound path: it checks the dispatch id against the
 * kind of call and the argument count, coerces the argument, then calls the same named members. An
 * application-wide event filter, installed in the constructor and removed in the destructor, turns
 * right clicks over the control into the copy menu.
 */
#include "chatdisplay/LumoCtrl.h"

#include "chatdisplay/LumoHtmlDlg.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QWebEngineView>

namespace qzn::lumo {

LumoCtrl::LumoCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Lumo"));
    m_htmlDlg = new LumoHtmlDlg(this);
    m_htmlDlg->navigateStartPage();
    // The filter sits on the application, so it also sees events aimed at the browser's own child
    // widgets; eventFilter keeps only those over this control or its descendants.
    qApp->installEventFilter(this);
}

LumoCtrl::~LumoCtrl() {
    qApp->removeEventFilter(this);
}

void LumoCtrl::Navi(const std::string& url) {
    m_htmlDlg->navigate(QString::fromStdString(url));
}

void LumoCtrl::setClipboardWriter(std::function<void(const std::string&)> writer) {
    m_htmlDlg->setClipboardWriter(std::move(writer));
}

void LumoCtrl::AddHTML(const std::string& sMsg) {
    m_htmlDlg->addHtml(QString::fromStdString(sMsg));
}

std::optional<std::string> LumoCtrl::logHtml(int timeoutMs) {
    return m_htmlDlg->readLog(LumoHtmlDlg::LogView::Html, timeoutMs);
}

std::optional<std::string> LumoCtrl::logText(int timeoutMs) {
    return m_htmlDlg->readLog(LumoHtmlDlg::LogView::Text, timeoutMs);
}

LogCounts LumoCtrl::logCounts() const {
    return m_htmlDlg->logCounts();
}

void LumoCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    const int d = m_boderWidth;
    const int k = m_withScroll ? 1 : 19;
    // With d = 2 on a 300×200 control the inner window sits at (1,1) and is 299×199, ending on the
    // control's edge; d = 0 puts it one pixel out at (-1,-1) and makes it 301×201.
    m_htmlDlg->setGeometry(d - 1, d - 1, cx - d + 1, cy - d + 1);
    // With k = 19 the browser's scroll bars lie outside the inner window and are cut off.
    m_htmlDlg->browser()->setGeometry(-1, -1, cx + k, cy + k);
}

bool LumoCtrl::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::ContextMenu)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // Events for widgets outside the control pass on untouched.
    if (target == nullptr || (target != this && !isAncestorOf(target)))
        return false;
    if (type == QEvent::ContextMenu)
        return true; // the browser's own menu never shows
    // The cast holds because only a press or a double click gets here; left and middle clicks go
    // on to the browser, so text selection keeps working.
    if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
        return false;
    showContextMenu();
    return true;
}

void LumoCtrl::showContextMenu() {
    // A fresh menu is built for each right click and deletes itself when closed; popup does not
    // block.
    auto* pop = new QMenu(this);
    pop->setObjectName(QStringLiteral("pop"));
    pop->setAttribute(Qt::WA_DeleteOnClose);
    pop->addAction(QStringLiteral("复制(&c)"), this, &LumoCtrl::onEditCopy);
    pop->popup(QCursor::pos());
}

void LumoCtrl::onEditCopy() {
    m_htmlDlg->copySelectionToClipboard();
}

namespace {

DispResult failure(std::string message) {
    DispResult r;
    r.error = std::move(message);
    return r;
}

DispResult success(DispValue value = {}) {
    DispResult r;
    r.ok = true;
    r.value = std::move(value);
    return r;
}

// The coercions a late-bound caller relies on: numbers and booleans stand for each other.
bool toLong(const DispValue& v, std::int32_t& out) {
    // True becomes -1 and false 0; a string or an empty value fails and leaves out untouched.
    if (const auto* i = std::get_if<std::int32_t>(&v))
        out = *i;
    else if (const auto* b = std::get_if<bool>(&v))
        out = *b ? -1 : 0;
    else
        return false;
    return true;
}

// Any nonzero long counts as true, so 5 gives true and 0 gives false.
bool toBool(const DispValue& v, bool& out) {
    if (const auto* b = std::get_if<bool>(&v))
        out = *b;
    else if (const auto* i = std::get_if<std::int32_t>(&v))
        out = *i != 0;
    else
        return false;
    return true;
}

} // namespace

DispResult LumoCtrl::invoke(int dispId, DispKind kind, const std::vector<DispValue>& args) {
    // Ids 1 to 3 are properties and 4 to 6 are methods; any other id, such as the -1 that
    // dispIdOfName gives for an unknown name, fails here.
    const bool property = dispId >= kDispBoderWidth && dispId <= kDispTempURL;
    const bool method = dispId >= kDispNavi && dispId <= kDispAddHTML;
    if (!property && !method)
        return failure("member not found");
    if (property && kind == DispKind::Method)
        return failure("member not found");
    if (method && kind != DispKind::Method)
        return failure("member not found");

    // A get takes no argument, a put or a method call exactly one; Navi called with two arguments
    // fails here.
    const std::size_t wanted = (kind == DispKind::PropertyGet) ? 0 : 1;
    if (args.size() != wanted)
        return failure("bad parameter count");

    if (kind == DispKind::PropertyGet) {
        switch (dispId) {
        case kDispBoderWidth:
            return success(m_boderWidth);
        case kDispWithScroll:
            return success(m_withScroll);
        default:
            // Only kDispTempURL can reach this default.
            return success(m_sTempURL);
        }
    }

    const DispValue& arg = args.front();
    switch (dispId) {
    case kDispBoderWidth: {
        std::int32_t v = 0;
        if (!toLong(arg, v))
            return failure("type mismatch");
        setBoderWidth(v);
        return success();
    }
    case kDispWithScroll: {
        bool v = false;
        if (!toBool(arg, v))
            return failure("type mismatch");
        setWithScroll(v);
        return success();
    }
    // Only members that take a string remain: the sTempURL put and the three methods.
    default:
        break;
    }

    const auto* text = std::get_if<std::string>(&arg);
    if (text == nullptr)
        return failure("type mismatch");
    switch (dispId) {
    case kDispTempURL:
        setsTempURL(*text);
        break;
    case kDispNavi:
        Navi(*text);
        break;
    case kDispAddSysMsgText:
        AddSysMsgText(*text);
        break;
    default:
        AddHTML(*text);
        break;
    }
    return success();
}

} // namespace qzn::lumo
