// Every skin the suite ships keeps its texts readable and its indicators visible, read from
// widgets drawn under the skin: each text against what lies under it at a WCAG contrast of at
// least 4.5:1; the circle of an option button, the box of a check box and the marks of chosen
// ones at least 3:1 (the WCAG threshold for graphics); disabled controls muted: visibly dimmer than
// enabled ones and no more colourful than the enabled text or the background (not in an accent
// colour, which would make them look highlighted). Disabled controls need no contrast of their
// own, but what a disabled box, check box or option button says is still read (an account, a
// setting that cannot be changed): at least 3:1, the WCAG threshold of large text. A disabled
// button's caption names what cannot be done now; its face shows that.

#include "platform/skin/QtSkinEngine.h"
#include "tests/platform/skin/Contrast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qzn::skin;
using qzn::testing::chroma;
using qzn::testing::contrast;
using qzn::testing::Difference;
using qzn::testing::differenceOf;
using qzn::testing::faultLines;
using qzn::testing::textOn;

namespace {

constexpr double kText = 4.5;
constexpr double kGraphics = 3.0;
// How much lower a disabled control's text contrast is than an enabled one's, at least.
constexpr double kDimmer = 1.5;
// The least contrast of the text of a disabled box, check box or option button.
constexpr double kDisabledText = 3.0;
// How much more colourful than the enabled text and the background a disabled text may be: what
// rounding to whole colour values makes of an equal chroma.
constexpr double kChromaSlack = 2.0;

struct Skin {
    std::string name;
    std::string file; // empty: the built-in skin
};

// The built-in skin and every skin file among the resources.
std::vector<Skin> shippedSkins() {
    namespace fs = std::filesystem;
    std::vector<Skin> skins{{"built-in", ""}};
    const char* source = std::getenv("QZN_SOURCE_DIR");
    if (!source)
        return skins;
    const fs::path resources = fs::path(source) / "resources";
    for (const auto& e : fs::recursive_directory_iterator(resources))
        if (e.is_regular_file() && e.path().extension() == ".she")
            skins.push_back({fs::relative(e.path(), resources).string(), e.path().string()});
    std::sort(skins.begin() + 1, skins.end(), [](const Skin& a, const Skin& b) { return a.name < b.name; });
    return skins;
}

// A window with a frame on it, as the forms put their controls.
struct Panel {
    Panel() {
        window.resize(420, 300);
        frame = new QGroupBox(&window);
        frame->setGeometry(10, 10, 400, 280);
    }
    QWidget window;
    QGroupBox* frame;
};

constexpr const char* kSample = "国字";

// The widget to picture, the one whose style sheet hides the text, and that rule.
using Shot = std::tuple<QWidget*, QWidget*, QString>;

struct TextCase {
    const char* what;
    std::function<Shot(Panel&)> build;
};

template <typename W> W* place(W* w, const QRect& r) {
    w->setGeometry(r);
    return w;
}

const QRect kPlace(10, 20, 300, 70);

std::vector<TextCase> textCases() {
    const QString sample = QString::fromUtf8(kSample);
    return {
        {"label",
         [=](Panel& f) -> Shot {
             auto* l = place(new QLabel(sample, f.frame), kPlace);
             return {f.frame, l, "QLabel { color: transparent; }"};
         }},
        {"frame title",
         [=](Panel& f) -> Shot {
             f.frame->setTitle(sample);
             return {&f.window, f.frame, "QGroupBox::title { color: transparent; }"};
         }},
        {"option button",
         [=](Panel& f) -> Shot {
             auto* o = place(new QRadioButton(sample, f.frame), kPlace);
             return {o, o, "QRadioButton { color: transparent; }"};
         }},
        {"check box",
         [=](Panel& f) -> Shot {
             auto* c = place(new QCheckBox(sample, f.frame), kPlace);
             return {c, c, "QCheckBox { color: transparent; }"};
         }},
        {"button",
         [=](Panel& f) -> Shot {
             auto* b = place(new QPushButton(sample, f.frame), kPlace);
             return {b, b, "QPushButton { color: transparent; }"};
         }},
        {"button under the mouse",
         [=](Panel& f) -> Shot {
             auto* b = place(new QPushButton(sample, f.frame), kPlace);
             // Under the mouse as a button knows it: the mouse over it and moving inside.
             b->ensurePolished();
             b->setAttribute(Qt::WA_UnderMouse);
             QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), b->mapToGlobal(QPointF(20, 20)),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
             QCoreApplication::sendEvent(b, &move);
             return {b, b, "QPushButton { color: transparent; }"};
         }},
        {"button pressed",
         [=](Panel& f) -> Shot {
             auto* b = place(new QPushButton(sample, f.frame), kPlace);
             b->setDown(true);
             return {b, b, "QPushButton { color: transparent; }"};
         }},
        {"text box",
         [=](Panel& f) -> Shot {
             auto* e = place(new QLineEdit(sample, f.frame), kPlace);
             return {e, e, "QLineEdit { color: transparent; }"};
         }},
        {"list row",
         [=](Panel& f) -> Shot {
             auto* l = place(new QListWidget(f.frame), QRect(10, 20, 300, 200));
             l->addItem(sample);
             return {l, l, "QListWidget { color: transparent; }"};
         }},
        {"chosen list row",
         [=](Panel& f) -> Shot {
             auto* l = place(new QListWidget(f.frame), QRect(10, 20, 300, 200));
             l->addItem(sample);
             l->setCurrentRow(0);
             return {l, l, "QListWidget { selection-color: transparent; }"};
         }},
        {"list header",
         [=](Panel& f) -> Shot {
             auto* t = place(new QTreeWidget(f.frame), QRect(10, 20, 300, 200));
             t->setHeaderLabels({sample});
             return {t->header(), t, "QHeaderView::section { color: transparent; }"};
         }},
        {"menu bar",
         [=](Panel& f) -> Shot {
             auto* bar = place(new QMenuBar(&f.window), QRect(0, 0, 420, 50));
             bar->setNativeMenuBar(false);
             bar->addMenu(sample);
             // A bar lays out its titles when it is shown.
             f.window.show();
             return {bar, bar, "QMenuBar, QMenuBar::item { color: transparent; }"};
         }},
        {"menu item",
         [=](Panel& f) -> Shot {
             auto* menu = new QMenu(&f.window);
             menu->addAction(sample);
             return {menu, menu, "QMenu, QMenu::item { color: transparent; }"};
         }},
        {"tool tip",
         [=](Panel&) -> Shot {
             QToolTip::showText(QPoint(100, 100), sample);
             QWidget* tip = nullptr;
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (w->inherits("QTipLabel"))
                     tip = w;
             if (tip)
                 tip->resize(200, 60);
             return {tip, tip, "* { color: transparent; }"};
         }},
        {"chosen menu item",
         [=](Panel& f) -> Shot {
             auto* menu = new QMenu(&f.window);
             menu->setActiveAction(menu->addAction(sample));
             return {menu, menu, "QMenu, QMenu::item { color: transparent; }"};
         }},
    };
}

class SkinContrast : public ::testing::Test {
protected:
    void SetUp() override { qApp->setStyleSheet({}); }
    void TearDown() override { qApp->setStyleSheet({}); }

    void attach(const Skin& skin) {
        skin.file.empty() ? m_engine.attach() : m_engine.attachEx(skin.file, "");
    }

    QtSkinEngine m_engine;
};

TEST_F(SkinContrast, EveryTextOfEverySkinStandsOutFromWhatLiesUnderIt) {
    const std::vector<Skin> skins = shippedSkins();
    ASSERT_GE(skins.size(), 16u) << "the skins of the menu, found through QZN_SOURCE_DIR";
    std::vector<std::string> faults;
    for (const Skin& skin : skins) {
        attach(skin);
        for (const TextCase& c : textCases()) {
            Panel form;
            auto [shot, target, hide] = c.build(form);
            if (!shot) {
                faults.push_back(skin.name + ": " + c.what + ": not shown");
                continue;
            }
            const Difference d = textOn(shot, target, hide);
            if (d.pixels < 50) {
                faults.push_back(skin.name + ": " + c.what + ": no text drawn");
                continue;
            }
            if (d.modeContrast < kText)
                faults.push_back(skin.name + ": " + c.what + " " + d.mode.name().toStdString() + " on " +
                                 d.under.name().toStdString() + ": " + std::to_string(d.modeContrast));
        }
    }
    EXPECT_TRUE(faults.empty()) << faultLines(faults);
}

TEST_F(SkinContrast, EverySkinShowsIndicatorsAndTheirMarks) {
    std::vector<std::string> faults;
    for (const Skin& skin : shippedSkins()) {
        attach(skin);
        for (bool option : {true, false}) {
            const std::string what = option ? "option circle" : "check box";
            Panel form;
            QAbstractButton* b = option ? static_cast<QAbstractButton*>(new QRadioButton(form.frame))
                                        : static_cast<QAbstractButton*>(new QCheckBox(form.frame));
            b->setGeometry(20, 30, 16, 16);
            const QImage unchosen = form.frame->grab().toImage();
            b->setChecked(true);
            const QImage chosen = form.frame->grab().toImage();
            b->hide();
            const QImage none = form.frame->grab().toImage();

            const Difference shape = differenceOf(unchosen, none);
            if (shape.mostContrast < kGraphics)
                faults.push_back(skin.name + ": " + what + ": " + std::to_string(shape.mostContrast));
            const Difference mark = differenceOf(chosen, unchosen);
            if (mark.mostContrast < kGraphics)
                faults.push_back(skin.name + ": " + what + "'s mark: " + std::to_string(mark.mostContrast));
        }
    }
    EXPECT_TRUE(faults.empty()) << faultLines(faults);
}

TEST_F(SkinContrast, EverySkinDrawsDisabledControlsMutedAndReadable) {
    const QString sample = QString::fromUtf8(kSample);
    const struct {
        const char* what;
        std::function<QWidget*(QWidget*)> make;
        const char* hide;
        double least; // the least contrast of its disabled text
    } kinds[] = {
        {"text box", [&](QWidget* p) { return new QLineEdit(sample, p); },
         "QLineEdit { color: transparent; }", kDisabledText},
        {"button", [&](QWidget* p) { return new QPushButton(sample, p); },
         "QPushButton { color: transparent; }", 0.0},
        {"option button", [&](QWidget* p) { return new QRadioButton(sample, p); },
         "QRadioButton { color: transparent; }", kDisabledText},
        {"check box", [&](QWidget* p) { return new QCheckBox(sample, p); },
         "QCheckBox { color: transparent; }", kDisabledText},
    };
    std::vector<std::string> faults;
    for (const Skin& skin : shippedSkins()) {
        attach(skin);
        for (const auto& kind : kinds) {
            Panel form;
            QWidget* enabled = place(kind.make(form.frame), kPlace);
            QWidget* disabled = place(kind.make(form.frame), kPlace.translated(0, 100));
            disabled->setEnabled(false);
            const Difference on = textOn(enabled, enabled, kind.hide);
            const Difference off = textOn(disabled, disabled, kind.hide);
            const bool muted =
                chroma(off.mode) <= std::max(chroma(on.mode), chroma(off.under)) + kChromaSlack;
            if (off.pixels < 50 || off.modeContrast * kDimmer > on.modeContrast ||
                off.modeContrast < kind.least || !muted)
                faults.push_back(skin.name + ": " + kind.what + " enabled " + on.mode.name().toStdString() +
                                 " " + std::to_string(on.modeContrast) + ", disabled " +
                                 off.mode.name().toStdString() + " on " + off.under.name().toStdString() +
                                 " " + std::to_string(off.modeContrast) + (muted ? "" : ", not muted"));
        }
    }
    EXPECT_TRUE(faults.empty()) << faultLines(faults);
}

} // namespace
