#pragma once
// Every text a form shows, read on the window's picture where it lies: its colour against each
// colour under it, readable text (WCAG 2) for an enabled control, what a disabled one still says
// as readable as large text.

#include "tests/platform/skin/Contrast.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <string>
#include <vector>

namespace qzn::testing {

// Readable text (WCAG 2, normal size).
inline constexpr double kReadableText = 4.5;
// What a disabled control says, read as large text is.
inline constexpr double kReadableDisabled = 3.0;

// A label that another one of the same text lies over, offset a little: the shadow copy of that
// text, read with it.
inline bool isShadowCopy(const QLabel* label) {
    const QWidget* parent = label->parentWidget();
    const QList<QLabel*> siblings = parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i)
        if (siblings[i]->text() == label->text() && siblings[i]->isVisible() &&
            siblings[i]->geometry().intersects(label->geometry()))
            return true;
    return false;
}

// What is wrong with one text as the form shows it; empty when it reads.
inline std::string textFault(const std::string& name, const Difference& d, double least) {
    if (d.pixels == 0)
        return name + ": no text drawn";
    if (d.modeContrast < least)
        return name + ": " + d.mode.name().toStdString() + " on " + d.under.name().toStdString() + " " +
               std::to_string(d.modeContrast);
    return {};
}

// Where a frame's title lies in it, as its look places it.
inline QRect titleOf(QGroupBox* frame) {
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.lineWidth = 1;
    option.textAlignment = frame->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
}

// Every text label the form shows.
inline std::vector<std::string> labelFaults(QWidget* form, const std::string& formName) {
    std::vector<std::string> faults;
    // Later siblings lie over earlier ones; the widgets' own order is their stacking order.
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().trimmed().isEmpty() || isShadowCopy(label))
            continue;
        const std::string name = formName + " " + label->objectName().toStdString() + " \"" +
                                 label->text().left(12).toStdString() + "\"";
        if (std::string f = textFault(name, shownText(label), kReadableText); !f.empty())
            faults.push_back(f);
    }
    return faults;
}

// Every text the form shows: its labels, its frames' titles, the captions of its buttons, option
// buttons and check boxes, and what its text boxes hold.
inline std::vector<std::string> textFaults(QWidget* form, const std::string& formName) {
    std::vector<std::string> faults = labelFaults(form, formName);
    for (QWidget* control : form->findChildren<QWidget*>()) {
        if (!control->isVisible())
            continue;
        QString text;
        QString hide;
        QRect part;
        const QString self = control->objectName().isEmpty() ? QString() : "#" + control->objectName();
        if (auto* frame = qobject_cast<QGroupBox*>(control)) {
            text = frame->title();
            hide = "QGroupBox" + self + "::title { color: transparent; }";
            // Only the title: the frame's controls are drawn again with its sheet.
            part = titleOf(frame);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            text = button->text();
            hide = "QAbstractButton { color: transparent; }";
        } else if (auto* box = qobject_cast<QLineEdit*>(control)) {
            text = box->text();
            hide = "QLineEdit { color: transparent; }";
        } else if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
            text = box->toPlainText();
            hide = "QPlainTextEdit { color: transparent; }";
        }
        if (text.trimmed().isEmpty())
            continue;
        const std::string name =
            formName + " " + control->objectName().toStdString() + " \"" + text.left(12).toStdString() + "\"";
        const double least = control->isEnabled() ? kReadableText : kReadableDisabled;
        if (std::string f = textFault(name, drawnText(control, hide, part), least); !f.empty())
            faults.push_back(f);
    }
    return faults;
}

} // namespace qzn::testing
