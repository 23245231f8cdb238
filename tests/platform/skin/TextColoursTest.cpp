// A text colour of a form's design gives way on a look where it cannot be read, to a colour of its
// hue that can, and comes back where it can; its shadow copy follows it; a text on a picture is
// read on the picture whatever the skin.

#include "platform/skin/TextColours.h"
#include "platform/skin/QtSkinEngine.h"
#include "tests/platform/skin/Contrast.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <fstream>
#include <string>

using namespace qzn::skin;
using qzn::testing::contrast;
using qzn::testing::Difference;
using qzn::testing::drawnText;
using qzn::testing::shownText;

namespace {

// hslHueF is a fraction of a turn, so the difference is scaled to degrees and the shorter way
// round the circle is taken. For example, hues of 350 and 10 degrees are 20 apart, not 340.
double hueDistance(const QColor& a, const QColor& b) {
    const double d = std::abs(a.hslHueF() - b.hslHueF()) * 360.0;
    return std::min(d, 360.0 - d);
}

TEST(ReadableColour, KeepsAReadableDesignAndOtherwiseTheNearestReadableLightnessOfItsHue) {
    // Each case gives a design colour, the colour under it, and which way readableColour must move
    // the lightness. It stays the same when the design already reads; otherwise it goes darker or
    // lighter with the hue kept within 3 degrees.
    const struct {
        const char* design;
        const char* under;
        const char* way; // "same", "darker" or "lighter"
    } cases[] = {
        {"#800000", "#fbe3dc", "same"},    {"#800000", "#1a3f8f", "lighter"},
        {"#800000", "#000000", "lighter"}, {"#ff0000", "#ffffff", "darker"},
        {"#ff0000", "#c9a27a", "darker"},  {"#ff0000", "#2a0a3d", "lighter"},
        {"#0000ff", "#24509f", "lighter"}, {"#c0c0c0", "#ff8888", "darker"},
        {"#33ff66", "#000000", "same"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.design) + " on " + c.under);
        const QColor design(c.design), under(c.under);
        // The list holds every colour the text lies on; here there is one.
        const QColor shown = readableColour(design, {under});
        EXPECT_GE(contrast(shown, under), kReadableContrast) << shown.name().toStdString();
        // The library's contrastRatio must agree with the test's own contrast measure.
        EXPECT_NEAR(contrastRatio(shown, under), contrast(shown, under), 1e-6);
        const std::string way = c.way;
        if (way == "same") {
            EXPECT_EQ(shown, design);
            continue;
        }
        EXPECT_EQ(way == "darker", shown.lightnessF() < design.lightnessF()) << shown.name().toStdString();
        // A grey has no hue to keep, so #c0c0c0 skips the hue check.
        if (design.hslSaturationF() > 0) {
            EXPECT_LT(hueDistance(shown, design), 3.0) << shown.name().toStdString();
        }
        // The nearest: one step less away from the design is not readable.
        const float step = way == "darker" ? 0.01f : -0.01f;
        // hslHueF gives -1 for a colour without hue, which is clamped to 0 before building the
        // colour.
        const QColor nearer = QColor::fromHslF(std::max(0.0f, shown.hslHueF()), shown.hslSaturationF(),
                                               std::clamp(shown.lightnessF() + step, 0.0f, 1.0f));
        // The step nearer the design must fall short of the threshold scaled by kGiveWayMargin, so
        // the result is the first lightness that reads, not one far past it.
        EXPECT_LT(contrast(nearer, under), kReadableContrast * kGiveWayMargin) << nearer.name().toStdString();
    }
}

TEST(ReadableColour, StandsOutFromEveryColourUnderIt) {
    // A gradient from light to mid blue: readable on its lighter end is not enough.
    const std::vector<QColor> under{QColor("#d9e9f7"), QColor("#5b8fc6")};
    // The colour must reach the threshold on both ends of the gradient, not only the lighter one.
    const QColor shown = readableColour(QColor("#ff0000"), under);
    for (const QColor& u : under)
        EXPECT_GE(contrast(shown, u), kReadableContrast) << u.name().toStdString();
    // No colour stands out 4.5:1 from black, white and a grey between: the better of black and white.
    const QColor either = readableColour(QColor("#ff0000"), {Qt::black, Qt::white, QColor("#767676")});
    // When no colour reads on every one, the design's hue is dropped for pure black or pure white.
    EXPECT_TRUE(either == QColor(Qt::black) || either == QColor(Qt::white)) << either.name().toStdString();
}

// The fixture is a window with a titled frame and one label on it, at (20,40). The application
// style sheet is cleared on setup and teardown, so one test's look does not reach the next. Skin
// files are written to a temporary folder.
class TextColours : public ::testing::Test {
protected:
    void SetUp() override {
        qApp->setStyleSheet({});
        m_window.resize(400, 200);
        m_frame = new QGroupBox(QStringLiteral("框"), &m_window);
        m_frame->setGeometry(10, 10, 380, 180);
        m_text = label(QRect(20, 40, 300, 24));
    }
    void TearDown() override { qApp->setStyleSheet({}); }

    QLabel* label(const QRect& r) {
        auto* l = new QLabel(QStringLiteral("广告语很重要"), m_frame);
        l->setGeometry(r);
        return l;
    }
    // Writes a minimal skin: the header, the name, then one rule giving every widget the
    // background and text colour. It returns the path for attachEx.
    std::string skin(const char* name, const char* background, const char* text) {
        const std::string path = m_dir.file(std::string(name) + ".she");
        std::ofstream(path, std::ios::binary)
            << kSkinHeader << " " << name << " */\nQWidget { background-color: " << background
            << "; color: " << text << "; }\n";
        return path;
    }
    // Processing events lets the first polish and paint happen before the text is read.
    void show() {
        m_window.show();
        QCoreApplication::processEvents();
    }

    TempFolder m_dir{TempFolder::Use::Plain, "qzn-text-colours"};
    QWidget m_window;
    QGroupBox* m_frame = nullptr;
    QLabel* m_text = nullptr;
    QtSkinEngine m_engine;
};

// The design #800000 reads on the light skin and is shown unchanged. On the dark skin it must give
// way to a readable colour of its hue, the same one shownTextColour reports. Back on the light
// skin the exact design returns.
TEST_F(TextColours, ADesignColourGivesWayOnADarkSkinAndComesBackOnALightOne) {
    const std::string dark = skin("dark", "#1a3f8f", "#ffffff");
    const std::string light = skin("light", "#fbe3dc", "#5a0d06");
    const QColor design(0x80, 0x00, 0x00);
    m_engine.attachEx(light, "");
    setTextColour(m_text, design);
    show();
    EXPECT_EQ(shownTextColour(m_text), design);
    EXPECT_EQ(shownText(m_text).mode, design);

    // The skin changes while the text shows.
    m_engine.attachEx(dark, "");
    // The text is read straight after the skin changes, with no events processed in between.
    const Difference onDark = shownText(m_text);
    EXPECT_GE(onDark.modeContrast, kReadableContrast) << onDark.mode.name().toStdString();
    EXPECT_LT(hueDistance(onDark.mode, design), 3.0) << onDark.mode.name().toStdString();
    EXPECT_EQ(onDark.mode, shownTextColour(m_text));

    m_engine.attachEx(light, "");
    EXPECT_EQ(shownText(m_text).mode, design);
}

TEST_F(TextColours, ATextOpenedUnderADarkSkinIsReadableFromItsFirstPicture) {
    m_engine.attachEx(skin("dark", "#1c1c1c", "#e6e6e6"), "");
    // The extra style text passed with the colour must still apply, so the label stays bold.
    setTextColour(m_text, QColor(0x80, 0x00, 0x00), QStringLiteral("font-weight: bold;"));
    show();
    const Difference d = shownText(m_text);
    EXPECT_GE(d.modeContrast, kReadableContrast) << d.mode.name().toStdString();
    EXPECT_TRUE(m_text->font().bold());
}

TEST_F(TextColours, TheShadowKeepsItsTextReadableAndAnInvalidColourGivesTheLookBack) {
    // The shadow sits one pixel down and right of the text and is stacked beneath it.
    QLabel* shadow = label(QRect(21, 41, 300, 24));
    shadow->stackUnder(m_text);
    m_engine.attachEx(skin("light", "#ffffff", "#333333"), "");
    setTextColour(m_text, QColor(0x80, 0x00, 0x00));
    setShadowColour(shadow, QColor(0xc0, 0xc0, 0xc0), m_text);
    show();
    // On white, the grey shadow keeps its design colour.
    EXPECT_EQ(shownTextColour(shadow), QColor(0xc0, 0xc0, 0xc0));

    m_engine.attachEx(skin("dark", "#1a3f8f", "#ffffff"), "");
    const Difference text = shownText(m_text);
    EXPECT_GE(text.modeContrast, kReadableContrast)
        << text.mode.name().toStdString() << " on " << text.under.name().toStdString();
    // Once the text has given way on the dark skin, the shadow must still stand out from the
    // text's shown colour.
    EXPECT_GE(contrast(shownTextColour(shadow), shownTextColour(m_text)), kReadableContrast);

    // An invalid colour drops the design, so the skin's own #ffffff text shows again.
    setTextColour(m_text, QColor());
    EXPECT_FALSE(shownTextColour(m_text).isValid());
    EXPECT_EQ(shownText(m_text).mode, QColor("#ffffff"));
}

TEST_F(TextColours, ATextOnAPictureIsReadOnThePictureWhateverTheSkin) {
    const QColor picture(0xd4, 0xe5, 0xf5);
    m_engine.attachEx(skin("dark", "#000000", "#33ff66"), "");
    // The colour is chosen against the picture's colours, not the skin's. So it must stay the same
    // when a light skin replaces the dark one.
    setTextColourOn(m_text, QColor(0xff, 0x00, 0x00), {picture});
    show();
    const QColor onPicture = shownTextColour(m_text);
    EXPECT_GE(contrast(onPicture, picture), kReadableContrast);
    m_engine.attachEx(skin("light", "#ffffff", "#333333"), "");
    EXPECT_EQ(shownTextColour(m_text), onPicture);
}

// The skin draws the title #ff00aa on #2a0a3d, where it reads. keepTitleReadable must then leave
// the frame's own style sheet empty.
TEST_F(TextColours, AFramesTitleKeepsTheLooksColourWhereItReadsAndGivesWayOnTheFormsOwnColour) {
    const std::string path = m_dir.file("titled.she");
    std::ofstream(path, std::ios::binary)
        << kSkinHeader << " titled */\nQWidget { background-color: #2a0a3d; color: #ffd8ff; }\n"
        << "QGroupBox { border: 1px solid #ff66dd; margin-top: 8px; }\n"
        << "QGroupBox::title { subcontrol-origin: margin; left: 6px; color: #ff00aa; }\n";
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_engine.attachEx(path, "");
    keepTitleReadable(m_frame);
    show();
    // On the look's own background the look's title colour reads and stays as the look has it.
    const QColor look("#ff00aa");
    EXPECT_EQ(shownTextColour(m_frame), look);
    EXPECT_EQ(m_frame->styleSheet(), QString());
    // The rule names the frame by its object name, which is why Frame1 is set above.
    const QString hide = QStringLiteral("QGroupBox#Frame1::title { color: transparent; }");
    EXPECT_EQ(drawnText(m_frame, hide).mode, look);

    // The window takes a light colour of its own, the title's background with it.
    m_window.setObjectName(QStringLiteral("W"));
    // The window's sheet gives both the window and the frame's title a light background. The
    // look's title colour must then give way to a readable colour of nearly the same hue.
    m_window.setStyleSheet(QStringLiteral("#W, #W > QGroupBox::title { background-color: #bae2ee; }"));
    QCoreApplication::processEvents();
    const Difference onLight = drawnText(m_frame, hide);
    EXPECT_GE(onLight.modeContrast, kReadableContrast)
        << onLight.mode.name().toStdString() << " on " << onLight.under.name().toStdString();
    EXPECT_LT(hueDistance(onLight.mode, look), 3.0) << onLight.mode.name().toStdString();
    EXPECT_EQ(onLight.mode, shownTextColour(m_frame));

    // Another look: its own title colour, readable there, comes through.
    m_engine.attachEx(skin("plain", "#ffffff", "#333333"), "");
    const Difference plain = drawnText(m_frame, hide);
    EXPECT_EQ(plain.mode, QColor("#333333"));
    EXPECT_EQ(m_frame->styleSheet(), QString());
}

// 99 pixels of #d4e5f5 come before the single black pixel, and each colour appears once.
TEST(ColoursOf, GivesAPicturesColoursMostFrequentFirst) {
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(QColor("#d4e5f5"));
    picture.setPixelColor(3, 3, QColor("#000000"));
    const std::vector<QColor> colours = coloursOf(picture);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0], QColor("#d4e5f5"));
    EXPECT_EQ(colours[1], QColor("#000000"));
}

} // namespace
