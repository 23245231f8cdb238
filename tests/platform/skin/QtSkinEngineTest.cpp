// The style-sheet engine: a skin reaches widgets opened after the call, a file it cannot use
// keeps the current look, and the glass reaches windows open now and shown later (opacity is
// kept in 8 bits, hence the tolerance).

#include "platform/skin/QtSkinEngine.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <fstream>
#include <memory>

using namespace qzn::skin;

namespace {

class StyleSheetEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path.empty());
        qApp->setStyleSheet({});
    }
    void TearDown() override { qApp->setStyleSheet({}); }

    std::string write(const char* name, const std::string& content) {
        std::string path = m_dir.file(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static QColor textColourOfNewLabel() {
        QLabel label("x");
        label.ensurePolished();
        return label.palette().color(QPalette::WindowText);
    }

    TempFolder m_dir{TempFolder::Use::Plain, "qzn-skin"};
};

const std::string kRedSkin = std::string(kSkinHeader) + " red */\nQLabel { color: #ff0000; }\n";

TEST_F(StyleSheetEngine, SkinFileReachesAWidgetCreatedLater) {
    QtSkinEngine engine;
    engine.attachEx(write("red.she", kRedSkin), "");
    EXPECT_EQ(textColourOfNewLabel(), QColor("#ff0000"));

    engine.attach();
    EXPECT_EQ(qApp->styleSheet(), designSheet(defaultSkinSheet()));
    EXPECT_NE(textColourOfNewLabel(), QColor("#ff0000"));
}

TEST_F(StyleSheetEngine, EverySkinKeepsDisabledOptionsGreyAndButtonCaptionsWhole) {
    // A skin that colours every text and pads its buttons widely, the built-in one, and a skin
    // with a disabled colour of its own.
    const std::string wide = std::string(kSkinHeader) +
                             " wide */\nQWidget { color: #1b2b3c; }\nQPushButton { padding: 3px 10px; }\n";
    const std::string own = std::string(kSkinHeader) + " own */\nQWidget { color: #1b2b3c; }\n"
                                                       "QRadioButton:disabled { color: #00ff00; }\n";
    QtSkinEngine engine;
    for (const std::string& file : {write("wide.she", wide), std::string()}) {
        SCOPED_TRACE(file);
        file.empty() ? engine.attach() : engine.attachEx(file, "");
        QRadioButton enabled("淘宝网"), disabled("拍拍网");
        disabled.setEnabled(false);
        enabled.ensurePolished();
        disabled.ensurePolished();
        EXPECT_NE(disabled.palette().color(QPalette::Disabled, QPalette::WindowText),
                  enabled.palette().color(QPalette::Active, QPalette::WindowText));

        // A caption that fits its design width when the button is drawn without wide padding.
        QPushButton button("他人的举报");
        button.resize(73, 25);
        button.ensurePolished();
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        const QRect contents =
            button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
        EXPECT_GE(contents.width(), button.fontMetrics().horizontalAdvance(button.text()));
    }
    engine.attachEx(write("own.she", own), "");
    QRadioButton disabled("拍拍网");
    disabled.setEnabled(false);
    disabled.ensurePolished();
    EXPECT_EQ(disabled.palette().color(QPalette::Disabled, QPalette::WindowText), QColor("#00ff00"));
}

TEST_F(StyleSheetEngine, ALabelLeavesTheFrameItStandsOnDrawn) {
    // A skin that paints every widget's background, and the built-in one: an empty label at a
    // frame's corner shows the frame as it is without the label.
    const std::string filled = std::string(kSkinHeader) +
                               " filled */\nQWidget { background-color: #0f2a5c; }\n"
                               "QGroupBox { border: 2px solid #ffffff; border-radius: 4px; }\n";
    QtSkinEngine engine;
    for (const std::string& file : {write("filled.she", filled), std::string()}) {
        SCOPED_TRACE(file);
        file.empty() ? engine.attach() : engine.attachEx(file, "");
        QGroupBox frame;
        frame.resize(120, 60);
        auto* label = new QLabel(&frame);
        label->setGeometry(0, 0, 17, 17);
        const QImage with = frame.grab().toImage();
        label->hide();
        const QImage without = frame.grab().toImage();
        EXPECT_EQ(with.copy(0, 0, 17, 17), without.copy(0, 0, 17, 17));
    }
}

TEST_F(StyleSheetEngine, UnusableFileKeepsTheCurrentLook) {
    QtSkinEngine engine;
    engine.attachEx(write("red.she", kRedSkin), "");
    const QString before = qApp->styleSheet();

    const std::string unusable[] = {
        m_dir.file("missing.she"),
        m_dir.path, // the folder itself, as an empty style once gave
        write("plain.she", "QLabel { color: #00ff00; }\n"),
        write("bytes.she", std::string(kSkinHeader) + " x */\nQLabel { color: #00ff00; } \xff\xfe\n"),
        "",
    };
    for (const std::string& file : unusable) {
        EXPECT_EQ(engine.attachEx(file, ""), 0) << file;
        EXPECT_EQ(qApp->styleSheet(), before) << file;
    }
}

TEST_F(StyleSheetEngine, GlassReachesOpenWindowsAndThoseShownLater) {
    QtSkinEngine engine;
    auto open = std::make_unique<QWidget>();
    open->show();

    engine.setAero(1);
    EXPECT_TRUE(engine.aero());
    EXPECT_NEAR(open->windowOpacity(), kGlassOpacity, 0.01);
    QWidget later;
    later.show();
    EXPECT_NEAR(later.windowOpacity(), kGlassOpacity, 0.01);
    QLabel child("inside", &later);
    EXPECT_DOUBLE_EQ(child.windowOpacity(), 1.0);

    engine.setAero(2);
    EXPECT_TRUE(engine.aero());
    engine.setAero(0);
    EXPECT_FALSE(engine.aero());
    EXPECT_DOUBLE_EQ(open->windowOpacity(), 1.0);
    QWidget afterOff;
    afterOff.show();
    EXPECT_DOUBLE_EQ(afterOff.windowOpacity(), 1.0);
}

} // namespace
