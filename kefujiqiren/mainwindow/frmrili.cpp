#include "kefujiqiren/mainwindow/frmrili.h"

#include "platform/paths/Paths.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

namespace qzn::mainwindow {

namespace {

constexpr int kTwipsPerPixel = 15;

int toPixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

} // namespace

frmrili::frmrili(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmrili"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("禾宝日历"));
    setFixedSize(toPixels(5370), toPixels(4560));
    setAttribute(Qt::WA_DeleteOnClose);

    m_web1 = new QWebEngineView(this);
    m_web1->setObjectName(QStringLiteral("web1"));
    m_web1->setGeometry(0, 0, toPixels(6015), toPixels(5655));
    // Load: the page beside the program; nothing checks that it is there.
    m_web1->load(
        QUrl::fromLocalFile(QString::fromStdString(paths::programFolder()) + QStringLiteral("/rili.htm")));
}

frmrili& calendarForm() {
    static QPointer<frmrili> form;
    if (form.isNull())
        form = new frmrili();
    return *form;
}

} // namespace qzn::mainwindow
