#pragma once
// The rating checker's skinned vertical scrollbar, 16 pixels wide, in pixels throughout. It
// draws itself from a 64 x 48 skin picture (arrows in three looks, thumb, track) onto a
// persistent surface; the arrows auto-repeat while held, the thumb is dragged, and a combo box
// placed outside the visible width takes the keyboard focus so that keys step the value.
// Timers run on the program's loop, so tests drive them on the virtual clock.

#include "platform/loop/Loop.h"

#include <QImage>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace qzn::rating {

class pcsScrollbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 16;
    static constexpr int kArrow = 24; // height of each arrow cell
    static constexpr int kMinThumb = 30;

    // sbMode values.
    enum Mode { Idle = 0, UpHover = 1, UpPressed = 2, DownHover = 3, DownPressed = 4, Dragging = 5 };

    // Where the thumb stands on a control of a height (the paint's rule). Guarded so that a
    // control too short for its arrows and the minimum thumb gives no negative size.
    struct Thumb {
        int top = kArrow;
        int length = kMinThumb;
    };
    static Thumb thumbFor(int height, double max, double value);

    explicit pcsScrollbar(QWidget* parent = nullptr);
    ~pcsScrollbar() override;

    double Max() const { return m_max; }
    // Raised to 1 at least; a Value above it comes down first (raising Scroll).
    void setMax(double max);
    double Value() const { return m_value; }
    // Clamped to 0 .. Max; raises Scroll on every set, also when the value stays.
    void setValue(double value);

    // Pixels one wheel notch moves.
    double wheelStep() const { return m_wheelStep; }
    void setWheelStep(double pixels) { m_wheelStep = pixels; }

    // The container's persistence: "Max" and "Value", a zero value not written.
    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    int sbMode() const { return m_sbMode; }
    Thumb thumb() const { return m_thumb; }
    int downArrowTop() const { return m_downArrowTop; }
    int holdCounter() const { return m_holdCounter; }
    const QImage& surface() const { return m_surface; }
    QComboBox* cb() const { return m_cb; }
    bool repeating() const { return m_tmrDey != 0; }
    bool watchingHover() const { return m_tmrOver != 0; }

    // Whether the cursor is over the control; tests replace the probe.
    void setCursorProbe(std::function<bool()> probe) { m_cursorProbe = std::move(probe); }

signals:
    void Scroll();
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void paintScrollbar();
    // The mouse-move handling; leftAlone: the left button is the only one held.
    void mouseMoved(bool leftAlone, QPointF p);
    void stepBy(double delta) { setValue(m_value + delta); }
    void tickDey();
    void tickOver();
    bool cursorOver() const;
    void stopTimer(loop::TimerId& id);

    QLabel* m_pic = nullptr;
    QComboBox* m_cb = nullptr;
    QImage m_skin;    // skinDC
    QImage m_surface; // what the window shows
    double m_max = 100;
    double m_value = 0;
    double m_wheelStep = 60;
    int m_sbMode = Idle;
    Thumb m_thumb;
    int m_downArrowTop = 0;
    double m_grabOffset = 0;
    int m_holdCounter = 0;
    loop::TimerId m_tmrDey = 0;
    loop::TimerId m_tmrOver = 0;
    std::function<bool()> m_cursorProbe;
};

} // namespace qzn::rating
