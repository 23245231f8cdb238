// The style-sheet engine: a skin reaches widgets opened after the call, a file it cannot use
// keeps the current look, and the glass reaches windows open now and shown later (opacity is
// kept in 8 bits, hence the tolerance).

#include "platform/skin/QtSkinEngine.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QLabel>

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
    EXPECT_EQ(qApp->styleSheet(), defaultSkinSheet());
    EXPECT_NE(textColourOfNewLabel(), QColor("#ff0000"));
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
