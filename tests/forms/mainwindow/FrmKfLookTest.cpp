// The main window as a seller sees it: what it shows at start-up, and under every skin of the
// menu the chosen mode's red label, every menu title in the bar, a disabled button that looks
// disabled and a keyword-test answer box two lines high. Read from rendered pixels.

#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/mainwindow/FrmKf.h"
#include "kefujiqiren/mainwindow/ModSkin.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "platform/desktop/Constants.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/skin/SkinEngine.h"
#include "platform/ui/Application.h"
#include "tests/forms/mainwindow/AssistantStart.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

using namespace qzn;
using qzn::mainwindow::FrmKf;
using qzn::testing::redPixels;

namespace {

class MainWindowLook : public ::testing::Test {
public:
    static void SetUpTestSuite() { ui::testApplication(); }

    void SetUp() override { mainwindow::startAssistant(m_folder); }
    void TearDown() override {
        m_form.reset();
        skin::SkinH_Attach();
        mainwindow::endAssistant();
    }

    void open() {
        m_form = std::make_unique<FrmKf>();
        m_form->setWindowTitle("青禾宝智能客服助手");
        m_form->show();
        m_desk.loop().doEvents();
    }
    template <typename T> T* child(const char* name) const {
        T* w = m_form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    desktop::TestDesktop m_desk;
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-look"};
    std::string m_folder = m_temp.path;
    std::unique_ptr<FrmKf> m_form;
};

// How far the text of a button stands out from its face: inside the border, the largest
// lightness difference from the most common colour.
int textContrast(const QImage& img) {
    std::map<QRgb, int> counts;
    const QRect inner = img.rect().adjusted(4, 4, -4, -4);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[img.pixel(x, y)];
    const QRgb face = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                      })->first;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        most = std::max(most, std::abs(QColor(rgb).lightness() - QColor(face).lightness()));
    return most;
}

TEST_F(MainWindowLook, StartUpShowsNoModeToastAndTheDesignColours) {
    open();
    m_desk.loop().runFor(1000);
    EXPECT_FALSE(mainwindow::toastForm().isVisible());
    for (const char* name : {"labMode1(0)", "labMode1(1)", "labMode1(2)"})
        EXPECT_EQ(redPixels(child<QLabel>(name)->grab().toImage()), 0) << name;
}

TEST_F(MainWindowLook, TheDesktopsScreenIsTheDisplaysOnARealDisplay) {
    ui::adoptDisplayScreen();
    const int width = desktop::current().systemMetrics(desktop::SM_CXSCREEN);
    const int height = desktop::current().systemMetrics(desktop::SM_CYSCREEN);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_EQ(width, 1366);
        EXPECT_EQ(height, 768);
    } else {
        EXPECT_EQ(width, QGuiApplication::primaryScreen()->geometry().width());
        EXPECT_EQ(height, QGuiApplication::primaryScreen()->geometry().height());
    }
}

TEST_F(MainWindowLook, EverySkinShowsTheChosenModeRedEveryMenuTitleAndDisabledButtons) {
    for (const mainwindow::SkinItem& item : mainwindow::skinItems()) {
        SCOPED_TRACE(item.caption);
        // As the seller left it: the load attaches the stored skin.
        mainwindow::saveSkinStyle(engine::memory().iniPath, item.style);
        open();

        // The chosen mode's label turns red, the others stay as they were.
        m_form->setWorkMode(1, m_form->Option2(1), m_form->Option1(1));
        m_desk.loop().doEvents();
        EXPECT_GT(redPixels(child<QLabel>("labMode2(1)")->grab().toImage()), 10);
        EXPECT_EQ(redPixels(child<QLabel>("labMode2(0)")->grab().toImage()), 0);

        // Every title of the menu bar lies inside the bar, none behind its extension button.
        auto* bar = m_form->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions()) {
            const QRect r = bar->actionGeometry(a);
            EXPECT_FALSE(r.isEmpty()) << a->text().toStdString();
            EXPECT_TRUE(bar->rect().contains(r)) << a->text().toStdString();
        }

        // A disabled button's text stands out less than an enabled one's.
        m_form->setWorkMode(2, m_form->Option1(2), m_form->Option2(2));
        m_desk.loop().doEvents();
        auto* stop = child<QPushButton>("CmdStop");
        auto* start = child<QPushButton>("CmdStart");
        ASSERT_FALSE(stop->isEnabled());
        ASSERT_TRUE(start->isEnabled());
        EXPECT_LT(textContrast(stop->grab().toImage()) + 40, textContrast(start->grab().toImage()));

        // The keyword test's answer box shows two whole lines.
        auto* answer = child<QPlainTextEdit>("TxtTestResult");
        const int lines =
            answer->viewport()->height() - 2 * static_cast<int>(answer->document()->documentMargin());
        EXPECT_GE(lines, 2 * answer->fontMetrics().lineSpacing());

        // The toast's message is red too, for the assistant's toast and the rating checker's copy.
        for (const mainwindow::ToastDesign& design :
             {mainwindow::ToastDesign::assistant(), mainwindow::ToastDesign::ratingChecker()}) {
            mainwindow::setToastDesign(design);
            mainwindow::showToast("买家信用很差，请小心交易");
            m_desk.loop().doEvents();
            auto* message = mainwindow::toastForm().findChild<QLabel*>("LabMSG");
            ASSERT_NE(message, nullptr);
            EXPECT_GT(redPixels(message->grab().toImage()), 10) << design.caption;
            mainwindow::toastForm().close();
            m_desk.loop().doEvents();
        }
        mainwindow::setToastDesign(mainwindow::ToastDesign::assistant());

        if (const char* shots = std::getenv("QZN_SCREENSHOTS"))
            m_form->grab().save(QString::fromUtf8(shots) + "/" + QString::fromUtf8(item.control) + ".png");
        m_form.reset();
    }
}

} // namespace
