#pragma once
// The rating checker's controls on the offscreen platform, on a recording desktop and the
// virtual clock, with mouse events sent as the window system would.

#include "platform/desktop/TestDesktop.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace qzn::rating::testing {

class ControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::testApplication(); }

    void pump() { m_desk.loop().doEvents(); }
    void runFor(int ms) { m_desk.loop().runFor(ms); }

    static void mouse(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButton button,
                      Qt::MouseButtons held) {
        QMouseEvent e(type, p, w->mapToGlobal(p), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    static void press(QWidget* w, QPointF p, Qt::MouseButton b = Qt::LeftButton) {
        mouse(w, QEvent::MouseButtonPress, p, b, b);
    }
    static void moveHeld(QWidget* w, QPointF p) {
        mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    }
    static void release(QWidget* w, QPointF p, Qt::MouseButton b = Qt::LeftButton) {
        mouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }

    desktop::TestDesktop m_desk{"qzn.exe"};
};

} // namespace qzn::rating::testing
