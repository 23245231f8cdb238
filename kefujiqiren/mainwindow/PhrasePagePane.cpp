#include "kefujiqiren/mainwindow/PhrasePagePane.h"

#include "platform/desktop/Api.h"
#include "platform/html/web/WebPage.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWebEngineView>

#include <cstdint>
#include <memory>

namespace qzn::mainwindow {

namespace {

// A copy of the document whose identified table elements carry their boxes: the whole box, and
// the box of their first line with text (a long answer wraps, and its whole box then holds
// places where none of its text is).
constexpr const char* kDocumentWithBoxes =
    "(function(){var d=document.documentElement;if(!d)return null;var c=d.cloneNode(true);"
    "var sel='#showPC [id], #showAlways [id]';var a=d.querySelectorAll(sel),b=c.querySelectorAll(sel);"
    "function box(r){return [Math.round(r.left),Math.round(r.top),Math.round(r.width),"
    "Math.round(r.height)].join(',');}"
    "for(var i=0;i<a.length&&i<b.length;i++){var r=a[i].getBoundingClientRect(),f=r,l=a[i].getClientRects();"
    "for(var j=0;j<l.length;j++){if(l[j].width>0&&l[j].height>0){f=l[j];break;}}"
    "b[i].setAttribute('data-box',box(r));b[i].setAttribute('data-line',box(f));}return c.outerHTML;})()";

} // namespace

void servePhrasePage(desktop::Hwnd pane, QWebEngineView* view, html::WebPage* page) {
    const desktop::Msg getObject = desktop::registerWindowMessage("WM_HTML_GETOBJECT");
    auto saved = std::make_shared<desktop::WndProc>();
    QPointer<QWebEngineView> viewRef(view);
    *saved = desktop::setWindowProc(
        pane, desktop::makeWndProc([saved, viewRef, page, getObject](desktop::Hwnd h, desktop::Msg msg,
                                                                     desktop::WParam w, desktop::LParam l) {
            if (!viewRef)
                return desktop::callWindowProc(*saved, h, msg, w, l);
            if (msg == getObject) {
                const auto v = page->runScript(kDocumentWithBoxes);
                if (!v || !v->isValid() || v->isNull())
                    return desktop::LResult{0};
                return desktop::lresultFromDocument(v->toString().toStdString());
            }
            if (msg == desktop::WM_LBUTTONDOWN || msg == desktop::WM_LBUTTONUP) {
                // The web engine takes input on its own widget inside the view.
                QWidget* target = viewRef->focusProxy() ? viewRef->focusProxy() : viewRef.data();
                const QPointF p(static_cast<std::int16_t>(l & 0xFFFF),
                                static_cast<std::int16_t>((l >> 16) & 0xFFFF));
                const bool down = msg == desktop::WM_LBUTTONDOWN;
                QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, p,
                              target->mapToGlobal(p), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
                QCoreApplication::sendEvent(target, &e);
                return desktop::LResult{0};
            }
            return desktop::callWindowProc(*saved, h, msg, w, l);
        }));
}

} // namespace qzn::mainwindow
