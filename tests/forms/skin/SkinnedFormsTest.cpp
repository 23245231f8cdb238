// The assistant's forms under every skin of the menu, read from the real widgets: the mode
// options of both panels of the main window show their whole circle inside their design size and
// the chosen one its dot; disabled controls look disabled beside enabled ones, muted and still
// readable; in the phrase manager the text before the column box stays clear of it; every text of
// the forms that draw colours of their own design (the dialogs, the main window's chosen mode, the
// toast) reads on what lies under it.
//
// Offscreen under ctest; run by hand with QT_QPA_PLATFORM=xcb on a display, the same checks read
// the widgets as the X server shows them.

#include "kefujiqiren/dialogs/FrmKeyWord.h"
#include "kefujiqiren/dialogs/FrmReport.h"
#include "kefujiqiren/dialogs/FrmRnd.h"
#include "kefujiqiren/dialogs/FrmSetVar.h"
#include "kefujiqiren/dialogs/FrmTeachChat.h"
#include "kefujiqiren/dialogs/frmAlways.h"
#include "kefujiqiren/dialogs/frmKnowledge.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "kefujiqiren/mainwindow/ModSkin.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/paths/Paths.h"
#include "platform/skin/SkinEngine.h"
#include "platform/skin/SkinStyle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ListView.h"
#include "tests/forms/mainwindow/AssistantStart.h"
#include "tests/forms/skin/FormTexts.h"
#include "tests/platform/skin/Contrast.h"
#include "tests/support/Pictures.h"
#include "tests/support/SampleDatabase.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qzn;
using qzn::mainwindow::FrmKf;
using qzn::testing::chroma;
using qzn::testing::contrast;
using qzn::testing::Difference;
using qzn::testing::faultLines;
using qzn::testing::labelFaults;
using qzn::testing::textFaults;

namespace {

// The design of the mode options: 200 x 180 twips.
const QSize kOptionSize(13, 12);
// A circle or a dot that shows, as WCAG asks of graphics.
constexpr double kVisible = 3.0;
constexpr double kReadable = qzn::testing::kReadableText;
// A disabled control's text: readable as large text is, visibly dimmer than an enabled one's, and
// no more colourful than the enabled text or the background, with what rounding adds.
constexpr double kDisabledReadable = qzn::testing::kReadableDisabled;
constexpr double kDimmer = 1.5;
constexpr double kChromaSlack = 2.0;

class SkinnedForms : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

    void SetUp() override {
        mainwindow::startAssistant(m_folder);
        ASSERT_EQ(qzn::testing::makeSampleDatabase(m_folder + "/answer.dll"), "");
    }
    void TearDown() override {
        skin::SkinH_Attach();
        mainwindow::endAssistant();
    }

    void pump() { m_desk.loop().doEvents(); }
    static std::string resources() { return std::string(std::getenv("QZN_SOURCE_DIR")) + "/resources"; }

    // A dialog opened under each skin of the menu in turn, shown, and checked.
    template <class Dialog, class Check> void openUnderEverySkin(Check check) {
        paths::setProgramFolder(m_folder);
        for (const mainwindow::SkinItem& item : mainwindow::skinItems()) {
            SCOPED_TRACE(item.caption);
            ASSERT_TRUE(skin::attachStyle(resources(), item.style));
            Dialog form;
            form.show();
            pump();
            check(form, item);
        }
    }

    desktop::TestDesktop m_desk;
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-skinned"};
    std::string m_folder = m_temp.path;
};

// A control as its container shows it, cut to the control's rectangle.
QImage shown(QWidget* control) {
    return control->parentWidget()->grab().toImage().copy(control->geometry());
}

QImage withoutIt(QWidget* control) {
    control->hide();
    QImage image = shown(control);
    control->show();
    return image;
}

QRect indicatorOf(const QRadioButton* option) {
    QStyleOptionButton style;
    style.initFrom(option);
    return option->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &style, option);
}

// What is wrong with one mode option: its circle beyond its rectangle, a side of the circle
// missing, no dot when chosen or a dot when not.
std::vector<std::string> optionFaults(QRadioButton* option, const QImage& unchosenTwin) {
    std::vector<std::string> faults;
    const std::string name = option->objectName().toStdString();
    if (option->size() != kOptionSize)
        faults.push_back(name + " is not its design size");
    const QRect circle = indicatorOf(option);
    if (!option->rect().contains(circle) || circle.width() < 9)
        faults.push_back(name + "'s circle " + std::to_string(circle.width()) + " px at " +
                         std::to_string(circle.x()) + "," + std::to_string(circle.y()));
    const QImage with = shown(option);
    const QImage without = withoutIt(option);
    auto strongIn = [&](const QRect& band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                if (with.rect().contains(x, y) &&
                    contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >= kVisible)
                    return true;
        return false;
    };
    const QRect c = circle.intersected(option->rect());
    const struct {
        const char* side;
        QRect band;
    } sides[] = {{"top", QRect(c.left(), c.top(), c.width(), 2)},
                 {"bottom", QRect(c.left(), c.bottom() - 1, c.width(), 2)},
                 {"left", QRect(c.left(), c.top(), 2, c.height())},
                 {"right", QRect(c.right() - 1, c.top(), 2, c.height())}};
    for (const auto& s : sides)
        if (!strongIn(s.band))
            faults.push_back(name + ": no " + s.side + " of the circle");
    const QPoint middle = c.center();
    const bool dot = contrast(with.pixelColor(middle), unchosenTwin.pixelColor(middle)) >= kVisible;
    if (dot != option->isChecked())
        faults.push_back(name + (option->isChecked() ? ": no dot" : ": a dot though not chosen"));
    return faults;
}

TEST_F(SkinnedForms, ModeOptionsShowTheirWholeCircleAndTheChosenOnesDot) {
    for (const mainwindow::SkinItem& item : mainwindow::skinItems()) {
        SCOPED_TRACE(item.caption);
        mainwindow::saveSkinStyle(engine::memory().iniPath, item.style);
        FrmKf form;
        form.show();
        pump();
        std::vector<std::string> faults;
        // Manual mode on the phrase panel, then full-automatic on the other.
        for (int mode : {0, 2}) {
            form.setWorkMode(mode, form.Option2(mode), form.Option1(mode));
            pump();
            for (int i = 0; i < 3; ++i) {
                auto panel = [&](int k) { return mode == 0 ? form.Option2(k) : form.Option1(k); };
                QRadioButton* option = panel(i);
                // Another option of the panel, not chosen: how the circle looks without a dot.
                QRadioButton* unchosen = nullptr;
                for (int k = 0; k < 3 && !unchosen; ++k)
                    if (k != i && !panel(k)->isChecked())
                        unchosen = panel(k);
                ASSERT_NE(unchosen, nullptr);
                for (const std::string& f : optionFaults(option, shown(unchosen)))
                    faults.push_back(f);
            }
        }
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        qzn::testing::keepScreenshot(&form, std::string("FrmKf-options-") + item.control);
    }
}

// What is wrong with a disabled control's text beside an enabled one's.
std::string disabledFault(const Difference& disabled, const Difference& enabled) {
    const std::string both =
        "disabled " + disabled.mode.name().toStdString() + " on " + disabled.under.name().toStdString() +
        " " + std::to_string(disabled.modeContrast) + ", enabled " + enabled.mode.name().toStdString() +
        " on " + enabled.under.name().toStdString() + " " + std::to_string(enabled.modeContrast);
    if (disabled.pixels < 30)
        return "no disabled text drawn";
    if (disabled.modeContrast * kDimmer > enabled.modeContrast)
        return "not dimmer: " + both;
    if (disabled.modeContrast < kDisabledReadable)
        return "not readable: " + both;
    if (chroma(disabled.mode) > std::max(chroma(enabled.mode), chroma(disabled.under)) + kChromaSlack)
        return "not muted: " + both;
    return {};
}

TEST_F(SkinnedForms, TheDisabledSellerAccountBoxLooksDisabled) {
    for (const mainwindow::SkinItem& item : mainwindow::skinItems()) {
        SCOPED_TRACE(item.caption);
        mainwindow::saveSkinStyle(engine::memory().iniPath, item.style);
        FrmKf form;
        form.show();
        form.setWorkMode(2, form.Option1(2), form.Option2(2));
        pump();
        auto* account = form.findChild<QLineEdit*>("TxtMyName");
        ASSERT_NE(account, nullptr);
        ASSERT_FALSE(account->isEnabled());
        QLineEdit* test = form.TxtKeyTest();
        account->setText("青禾宝");
        test->setText("青禾宝");
        const QString hide = "QLineEdit { color: transparent; }";
        const qzn::testing::Difference disabled = qzn::testing::textOn(account, account, hide);
        const qzn::testing::Difference enabled = qzn::testing::textOn(test, test, hide);
        EXPECT_EQ(disabledFault(disabled, enabled), "");
    }
}

TEST_F(SkinnedForms, TheSettingsFixedCheckBoxesLookDisabled) {
    openUnderEverySkin<dialogs::FrmSetVar>([](dialogs::FrmSetVar& form, const mainwindow::SkinItem& item) {
        auto* passed = form.findChild<QCheckBox*>("ChkPassed");
        ASSERT_NE(passed, nullptr);
        ASSERT_TRUE(passed->isEnabled());
        const QString hide = "QCheckBox { color: transparent; }";
        const Difference enabled = qzn::testing::textOn(passed, passed, hide);
        for (const char* name : {"Check2", "Check3"}) {
            auto* fixed = form.findChild<QCheckBox*>(name);
            ASSERT_NE(fixed, nullptr);
            ASSERT_FALSE(fixed->isEnabled());
            EXPECT_EQ(disabledFault(qzn::testing::textOn(fixed, fixed, hide), enabled), "") << name;
        }
        qzn::testing::keepScreenshot(&form, std::string("FrmSetVar-") + item.control);
    });
}

TEST_F(SkinnedForms, EveryTextOfTheFormsReadsOnWhatLiesUnderIt) {
    using Opened = std::function<std::unique_ptr<QWidget>()>;
    auto open = [](auto make) -> Opened { return [make] { return std::unique_ptr<QWidget>(make()); }; };
    const std::pair<const char*, Opened> dialogs[] = {
        {"FrmRnd", open([] { return new dialogs::FrmRnd; })},
        {"FrmTeachChat", open([] { return new dialogs::FrmTeachChat; })},
        {"frmAlways", open([] { return new dialogs::frmAlways; })},
        {"frmKnowledge", open([] { return new dialogs::frmKnowledge; })},
        {"FrmReport", open([] { return new dialogs::FrmReport; })},
        {"FrmSetVar", open([] { return new dialogs::FrmSetVar; })},
        {"FrmKeyWord", open([] { return new dialogs::FrmKeyWord; })},
    };
    for (const mainwindow::SkinItem& item : mainwindow::skinItems()) {
        SCOPED_TRACE(item.caption);
        std::vector<std::string> faults;
        // The main window as the seller left it, a mode chosen, and the toast.
        paths::setProgramFolder(QZN_PROGRAM_FOLDER);
        mainwindow::saveSkinStyle(engine::memory().iniPath, item.style);
        {
            FrmKf main;
            main.show();
            main.setWorkMode(1, main.Option2(1), main.Option1(1));
            pump();
            for (const std::string& f : textFaults(&main, "FrmKf"))
                faults.push_back(f);
            mainwindow::showToast("买家信用很差，请小心交易");
            pump();
            for (const std::string& f : textFaults(&mainwindow::toastForm(), "frmMSG"))
                faults.push_back(f);
            mainwindow::toastForm().close();
            pump();
        }
        // The dialogs under the skin the main window attached.
        paths::setProgramFolder(m_folder);
        for (const auto& [name, make] : dialogs) {
            std::unique_ptr<QWidget> form = make();
            form->show();
            pump();
            if (auto* submit = form->findChild<QPushButton*>("Command3");
                submit && std::string(name) == "FrmReport") {
                // The notice of an incomplete report.
                submit->click();
                pump();
            }
            for (const std::string& f : textFaults(form.get(), name))
                faults.push_back(f);
            qzn::testing::keepScreenshot(form.get(), std::string(name) + "-" + item.control);
        }
        EXPECT_TRUE(faults.empty()) << faultLines(faults);
    }
}

// The contrast of a list cell's text: its strongest pixel against the cell's most frequent colour.
double cellContrast(ui::ListView* list, int row, int column) {
    const QRect cell = list->visualRect(list->model()->index(row, column));
    const QImage image = list->viewport()->grab(cell).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.empty())
        return 0;
    const QColor background(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first);
    double most = 0;
    for (const auto& [rgb, n] : counts)
        most = std::max(most, contrast(QColor(rgb), background));
    return most;
}

TEST_F(SkinnedForms, TheKnowledgeListsColouredRowsReadOnTheList) {
    openUnderEverySkin<dialogs::frmKnowledge>(
        [this](dialogs::frmKnowledge& form, const mainwindow::SkinItem&) {
            ui::ListView* list = form.Lv1();
            ASSERT_GE(list->rowCount(), 3);
            // A checked row clicked turns red, an unchecked one blue; the third is the chosen one.
            list->setChecked(0, true);
            for (int row : {0, 1}) {
                list->selectRow(row);
                form.Lv1_MouseUp(Qt::LeftButton);
            }
            list->selectRow(2);
            pump();
            for (int row : {0, 1}) {
                ASSERT_TRUE(list->rowForeground(row).isValid()) << row;
                EXPECT_GE(cellContrast(list, row, 2), kReadable) << "row " << row;
            }
        });
}

TEST_F(SkinnedForms, AnOpenDialogsTextsFollowTheSkinChosen) {
    paths::setProgramFolder(m_folder);
    ASSERT_TRUE(skin::attachStyle(resources(), "default"));
    dialogs::FrmRnd form;
    form.show();
    pump();
    for (const mainwindow::SkinItem& item : mainwindow::skinItems()) {
        SCOPED_TRACE(item.caption);
        ASSERT_TRUE(skin::attachStyle(resources(), item.style));
        EXPECT_EQ(faultLines(labelFaults(&form, "FrmRnd")), "");
    }
}

TEST_F(SkinnedForms, ThePhraseManagersColumnTextStaysClearOfItsBox) {
    openUnderEverySkin<dialogs::frmAlways>([](dialogs::frmAlways& form, const mainwindow::SkinItem& item) {
        auto* label = form.findChild<QLabel*>("Label1(0)");
        auto* box = form.findChild<QLineEdit*>("TxtCols");
        ASSERT_NE(label, nullptr);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(label->parentWidget(), box->parentWidget());
        QWidget* frame = label->parentWidget();
        const QImage with = frame->grab().toImage();
        label->hide();
        const QImage without = frame->grab().toImage();
        label->show();
        int rightmost = -1;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    rightmost = std::max(rightmost, x);
        ASSERT_GE(rightmost, 0);
        EXPECT_LT(rightmost, box->x() - 1)
            << "the text reaches " << rightmost << ", the box begins at " << box->x();
        qzn::testing::keepScreenshot(&form, std::string("frmAlways-") + item.control);
    });
}

} // namespace
