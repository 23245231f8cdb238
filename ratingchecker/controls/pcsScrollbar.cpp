/*
 * Draws and drives the skinned scrollbar: thumbFor turns height, Max and Value into thumb
 * geometry, paintScrollbar copies skin cells onto m_surface, and paintEvent only shows that
 * surface. Mouse presses, moves and releases all go through mouseMoved, which sets sbMode for
 * hover, press or drag and repaints. Two loop timers share that mode: m_tmrDey repeats an arrow's
 * step while it is held, and m_tmrOver drops the hover look once the cursor leaves. Every value
 * change goes through setValue, which clamps and raises Scroll; the off-screen combo box steps the
 * value by one when its index moves.
 */
#include "ratingchecker/controls/pcsScrollbar.h"

#include "platform/text/Convert.h"
#include "platform/ui/Form.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qzn::rating {

namespace {

constexpr int kCellW = 16;
constexpr int kCellH = 24;

// A missing resource stays a null image, so paintScrollbar leaves the plain white fill; converting
// to RGB32 drops any alpha before cells are copied.
QImage loadSkin() {
    QImage skin(QStringLiteral(":/qzn/controls/pcsScrollbar.png"));
    return skin.isNull() ? skin : skin.convertToFormat(QImage::Format_RGB32);
}

int roundWhole(double v) {
    return static_cast<int>(text::bankersRound(v));
}

} // namespace

// Example: height 200, Max 100, Value 50 gives track 152, length max(round(1.52), 30) = 30, room
// 122, top 24 + 61 = 85. At height 60 the track is 12, so the length is cut to 12 and the top
// stays 24.
pcsScrollbar::Thumb pcsScrollbar::thumbFor(int height, double max, double value) {
    const double m = std::max(1.0, max);
    const int track = std::max(0, height - 2 * kArrow);
    Thumb t;
    // A thumb no longer than the track: a short control gives no negative room.
    t.length = std::min(std::max(roundWhole(track / m), kMinThumb), track);
    const int room = track - t.length;
    const int top = kArrow + roundWhole(std::clamp(value, 0.0, m) / m * room);
    t.top = std::clamp(top, kArrow, std::max(kArrow, height - t.length - kArrow));
    return t;
}

pcsScrollbar::pcsScrollbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pcsScrollbar"));
    setFixedWidth(kWidth);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Never shown; it only carries the skin picture.
    m_pic = new QLabel(this);
    m_pic->setObjectName(QStringLiteral("pic"));
    m_pic->setProperty(ui::CLASS_PROPERTY, QStringLiteral("ThunderRT6PictureBoxDC"));
    m_pic->hide();
    m_skin = loadSkin();
    m_pic->setPixmap(QPixmap::fromImage(m_skin));
    m_pic->resize(m_skin.size());

    // Beyond the visible width: unseen, yet shown so that it can hold the focus.
    m_cb = new QComboBox(this);
    m_cb->setObjectName(QStringLiteral("cb"));
    m_cb->addItems({QStringLiteral("Up"), QStringLiteral("Idle"), QStringLiteral("Down")});
    m_cb->setCurrentIndex(1);
    m_cb->setGeometry(kWidth + 8, 0, 40, 20);
    // Index 0 steps up and index 2 steps down, so the arrow keys on the focused box scroll. The
    // box is set back to index 1 under a blocker so that the reset does not step again.
    connect(m_cb, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index == 1)
            return;
        {
            const QSignalBlocker block(m_cb);
            m_cb->setCurrentIndex(1);
        }
        stepBy(index == 0 ? -1 : 1);
    });
}

// Both timers live on the program's loop, so they are killed here before their callbacks could
// reach a destroyed control.
pcsScrollbar::~pcsScrollbar() {
    stopTimer(m_tmrDey);
    stopTimer(m_tmrOver);
}

void pcsScrollbar::stopTimer(loop::TimerId& id) {
    if (id)
        loop::current().killTimer(id);
    id = 0;
}

// The value is brought down while m_max still holds the old maximum, and since the new one is
// lower the clamp keeps it; Scroll is raised before Max changes.
void pcsScrollbar::setMax(double max) {
    max = std::max(1.0, max);
    if (max < m_value)
        setValue(max);
    m_max = max;
    paintScrollbar();
    emit propertyChanged(QStringLiteral("Max"));
}

void pcsScrollbar::setValue(double value) {
    m_value = std::clamp(value, 0.0, m_max);
    emit Scroll();
    paintScrollbar();
    emit propertyChanged(QStringLiteral("Value"));
}

// Sets the fields directly: no repaint and no signals. A missing Max reads as 0 and becomes 1.
void pcsScrollbar::ReadProperties(const QVariantMap& bag) {
    m_max = std::max(1.0, bag.value(QStringLiteral("Max"), 0.0).toDouble());
    m_value = std::clamp(bag.value(QStringLiteral("Value"), 0.0).toDouble(), 0.0, m_max);
}

void pcsScrollbar::WriteProperties(QVariantMap& bag) const {
    if (m_max != 0)
        bag.insert(QStringLiteral("Max"), m_max);
    if (m_value != 0)
        bag.insert(QStringLiteral("Value"), m_value);
}

// Skin layout as used here: arrow cells at x 0, 16 and 32 (normal, hover, pressed), the track cell
// at (48, 24) stretched over the whole height, and the thumb built from the 2-pixel caps at rows 0
// and 22 around a stretched middle at row 2.
void pcsScrollbar::paintScrollbar() {
    const int h = height();
    m_downArrowTop = h - kArrow;
    m_thumb = thumbFor(h, m_max, m_value);
    // Geometry is refreshed before this return, so hit tests on a control with no height still see
    // current values.
    if (h <= 0)
        return;
    if (m_surface.height() != h)
        m_surface = QImage(kWidth, h, QImage::Format_RGB32);
    m_surface.fill(Qt::white);
    if (!m_skin.isNull()) {
        QPainter p(&m_surface);
        p.drawImage(QRect(0, 0, kWidth, h), m_skin, QRect(48, kCellH, kCellW, kCellH));
        p.drawImage(QPoint(0, 0), m_skin, QRect(0, 0, kCellW, kCellH));
        p.drawImage(QPoint(0, h - kArrow), m_skin, QRect(0, kCellH, kCellW, kCellH));
        switch (m_sbMode) {
        case UpHover:
        case UpPressed:
            p.drawImage(QPoint(0, 0), m_skin,
                        QRect(kCellW * (m_sbMode == UpHover ? 1 : 2), 0, kCellW, kCellH));
            break;
        case DownHover:
        case DownPressed:
            p.drawImage(QPoint(0, h - kArrow), m_skin,
                        QRect(kCellW * (m_sbMode == DownHover ? 1 : 2), kCellH, kCellW, kCellH));
            break;
        default:
            break;
        }
        if (m_thumb.length > 0) {
            p.drawImage(QRect(0, m_thumb.top, kWidth, m_thumb.length), m_skin, QRect(48, 2, kCellW, 2));
            p.drawImage(QPoint(0, m_thumb.top), m_skin, QRect(48, 0, kCellW, 2));
            p.drawImage(QPoint(0, m_thumb.top + m_thumb.length - 2), m_skin, QRect(48, 22, kCellW, 2));
        }
    }
    update();
}

void pcsScrollbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_surface.isNull())
        p.fillRect(rect(), Qt::white);
    else
        p.drawImage(0, 0, m_surface);
}

void pcsScrollbar::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // The size may have changed since the last paint (a hidden control is painted on show).
    m_thumb = thumbFor(height(), m_max, m_value);
    m_downArrowTop = height() - kArrow;
    // Only a left press on the thumb starts a drag; m_grabOffset keeps the point under the cursor
    // fixed while dragging.
    if (event->button() == Qt::LeftButton && p.x() >= 0 && p.x() <= kWidth && p.y() >= m_thumb.top &&
        p.y() <= m_thumb.top + m_thumb.length) {
        m_sbMode = Dragging;
        m_grabOffset = p.y() - m_thumb.top;
    }
    mouseMoved(event->buttons() == Qt::LeftButton, p);
}

void pcsScrollbar::mouseMoveEvent(QMouseEvent* event) {
    mouseMoved(event->buttons() == Qt::LeftButton, event->position());
}

void pcsScrollbar::mouseReleaseEvent(QMouseEvent* event) {
    m_sbMode = Idle;
    mouseMoved(false, event->position());
}

void pcsScrollbar::wheelEvent(QWheelEvent* event) {
    // One notch up is +120, giving a step of -60 pixels with the default wheel step.
    stepBy(-event->angleDelta().y() / 120.0 * m_wheelStep);
    event->accept();
}

void pcsScrollbar::mouseMoved(bool leftAlone, QPointF p) {
    // Starting the hover watch on any movement lets tickOver reset the look once the cursor has
    // left.
    if (!m_tmrOver)
        m_tmrOver = loop::current().startTimer(3, [this] { tickOver(); });
    const bool over = cursorOver();
    m_downArrowTop = height() - kArrow;
    const double x = p.x();
    const double y = p.y();
    if (m_sbMode == Dragging) {
        // The thumb fills the track: nothing to drag over.
        const double room = height() - 2 * kArrow - m_thumb.length;
        if (room > 0) {
            // Example: room 122, Max 100, grab offset 10 and y 95 give (95 - 34) / 122 * 100 = 50;
            // rounding to 5 decimals keeps drag values short.
            const double v = (y - (kArrow + m_grabOffset)) / room * m_max;
            setValue(std::clamp(text::bankersRound(v * 1e5) / 1e5, 0.0, m_max));
        }
    } else {
        if (x >= 0 && x <= kWidth) {
            if (y >= 0 && y <= kArrow)
                m_sbMode = leftAlone ? UpPressed : UpHover;
            else if (y >= m_downArrowTop && y <= m_downArrowTop + kArrow)
                m_sbMode = leftAlone ? DownPressed : DownHover;
            else
                m_sbMode = Idle;
        }
        if (!over)
            m_sbMode = Idle;
    }
    // A press steps once at once; the 10 ms timer then decides whether to keep repeating.
    if (!m_tmrDey) {
        if (m_sbMode == UpPressed)
            stepBy(-1);
        else if (m_sbMode == DownPressed)
            stepBy(1);
        m_tmrDey = loop::current().startTimer(10, [this] { tickDey(); });
    }
    if (over && m_cb->isVisible())
        m_cb->setFocus(Qt::MouseFocusReason);
    paintScrollbar();
}

// The counter climbs 50 per tick, so it reaches 1000 on the twentieth tick; from that tick on each
// tick steps once. Leaving a pressed mode resets the counter and stops the timer.
void pcsScrollbar::tickDey() {
    if (m_sbMode != UpPressed && m_sbMode != DownPressed) {
        m_holdCounter = 0;
        stopTimer(m_tmrDey);
        return;
    }
    if (m_holdCounter < 1000) {
        m_holdCounter += 50;
        if (m_holdCounter < 1000)
            return;
    }
    stepBy(m_sbMode == UpPressed ? -1 : 1);
}

void pcsScrollbar::tickOver() {
    // A drag keeps its mode even with the cursor outside the control.
    if (cursorOver() || m_sbMode == Dragging)
        return;
    m_sbMode = Idle;
    paintScrollbar();
    stopTimer(m_tmrOver);
}

bool pcsScrollbar::cursorOver() const {
    if (m_cursorProbe)
        return m_cursorProbe();
    const QWidget* w = QApplication::widgetAt(QCursor::pos());
    return w && (w == this || isAncestorOf(w));
}

void pcsScrollbar::resizeEvent(QResizeEvent*) {
    // The width stays fixed at 16 pixels whatever the layout asks.
    if (width() != kWidth)
        setFixedWidth(kWidth);
    paintScrollbar();
}

// The skin is reloaded and the combo box reset quietly, so showing the control never steps the
// value.
void pcsScrollbar::showEvent(QShowEvent*) {
    m_skin = loadSkin();
    paintScrollbar();
    const QSignalBlocker block(m_cb);
    m_cb->setCurrentIndex(1);
}

} // namespace qzn::rating
