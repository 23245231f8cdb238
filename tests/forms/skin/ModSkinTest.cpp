// The skin and glass menu handlers and the start-up reading of "qzn.ini", on the recording
// engine: the calls made for each stored value and click, the check marks, and the file after.

#include "kefujiqiren/mainwindow/ModSkin.h"
#include "tests/support/TempFolder.h"

#include "platform/paths/Paths.h"
#include "platform/skin/QtSkinEngine.h"
#include "platform/skin/SkinEngine.h"
#include "platform/skin/SkinStyle.h"
#include "shared/Modini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

using namespace qzn;
using namespace qzn::mainwindow;
using skin::attachCall;
using skin::attachExCall;
using skin::setAeroCall;
using skin::SkinCall;

namespace {

// Points the program folder at a temp folder for each test. m_ini keeps the backslash spelling,
// while writeFile uses a forward slash; the handlers and readIni are expected to reach the same
// file either way.
class SkinMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.path.empty());
        m_folder = m_dir.path;
        paths::setProgramFolder(m_folder);
        m_ini = m_folder + "\\qzn.ini"; // as the program builds it
        // Each check-mark callback keeps its last value, so an empty optional means the handler
        // never touched that mark.
        m_checks.setOnChecked = [this](bool c) { m_on = c; };
        m_checks.setOffChecked = [this](bool c) { m_off = c; };
    }
    void TearDown() override { paths::setProgramFolder({}); }

    void writeFile(const std::string& content) { std::ofstream(m_folder + "/qzn.ini") << content; }
    std::string stored(const char* key) const { return shared::readIni("skin", key, m_ini); }

    TempFolder m_dir{TempFolder::Use::Plain, "qzn-modskin"};
    std::string m_folder;
    std::string m_ini;
    GlassChecks m_checks;
    std::optional<bool> m_on;
    std::optional<bool> m_off;
    // Records engine calls so they can be compared instead of applied.
    skin::ScopedRecordingEngine m_rec;
};

// Style cases: "default" and an empty style give a plain attach. Any other style, "Default"
// included, is attached as the folder plus the style with no separator. A style climbing out of
// the folder attaches nothing, but glass is still applied. Glass cases: only 0 or 1 reach the
// engine. For example, "0.5" rounds to 0, calls setAero(0), marks off and stores "0". "2", "x" and
// "65537" make no glass call and stay stored as written.
TEST_F(SkinMenu, StartUpAppliesStoredStyleThenGlass) {
    const struct {
        const char* name;
        const char* ini; // nullptr: no file
        std::vector<SkinCall> calls;
        std::optional<bool> on, off;
        const char* glassAfter;
    } cases[] = {
        {"no file", nullptr, {attachCall()}, {}, {}, ""},
        {"empty style", "[skin]\nstyle=\nglass=\n", {attachCall()}, {}, {}, ""},
        {"default, glass on",
         "[skin]\nstyle=default\nglass=1\n",
         {attachCall(), setAeroCall(1)},
         true,
         false,
         "1"},
        {"numbered file, glass off",
         "[skin]\nstyle=/she/1.she\nglass=0\n",
         {attachExCall(m_folder + "/she/1.she"), setAeroCall(0)},
         false,
         true,
         "0"},
        {"capital D", "[skin]\nstyle=Default\nglass=2\n", {attachExCall(m_folder + "Default")}, {}, {}, "2"},
        {"glass no number",
         "[skin]\nstyle=/QQ2008.she\nglass=x\n",
         {attachExCall(m_folder + "/QQ2008.she")},
         {},
         {},
         "x"},
        {"glass rounds to off",
         "[skin]\nstyle=default\nglass=0.5\n",
         {attachCall(), setAeroCall(0)},
         false,
         true,
         "0"},
        {"glass beyond 16 bits", "[skin]\nstyle=default\nglass=65537\n", {attachCall()}, {}, {}, "65537"},
        {"style leaving the folder",
         "[skin]\nstyle=/../../etc/x.she\nglass=1\n",
         {setAeroCall(1)},
         true,
         false,
         "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file and clearing the recorder and marks keeps one case's file and calls
        // from leaking into the next.
        std::remove((m_folder + "/qzn.ini").c_str());
        if (c.ini)
            writeFile(c.ini);
        m_rec.recorder().clear();
        m_on.reset();
        m_off.reset();

        applyStoredSkin(m_ini, m_checks);

        EXPECT_EQ(m_rec.calls(), c.calls);
        EXPECT_EQ(m_on, c.on);
        EXPECT_EQ(m_off, c.off);
        EXPECT_EQ(stored("glass"), c.glassAfter);
    }
    // After the table, a start with no file must not create one.
    std::remove((m_folder + "/qzn.ini").c_str());
    applyStoredSkin(m_ini, m_checks);
    EXPECT_FALSE(std::ifstream(m_folder + "/qzn.ini").good()) << "a start without a file writes none";
}

// Glass is set to 1 first, to show that a skin click leaves the stored glass value alone.
TEST_F(SkinMenu, EachSkinItemCallsTheEngineOnceAndStoresItsStyle) {
    writeFile("[skin]\nglass=1\n");
    for (const SkinItem& item : skinItems()) {
        SCOPED_TRACE(item.control);
        m_rec.recorder().clear();
        skinItemClick(m_ini, item);
        const SkinCall expected =
            std::string(item.style) == "default" ? attachCall() : attachExCall(m_folder + item.style);
        EXPECT_EQ(m_rec.calls(), std::vector<SkinCall>{expected});
        EXPECT_EQ(stored("style"), item.style);
        EXPECT_EQ(stored("glass"), "1");
    }
    EXPECT_FALSE(m_on.has_value()) << "skin items touch no check mark";
}

// Item 10 is stored even though its file is absent from the folder, and the next start attaches
// that stored path again.
TEST_F(SkinMenu, ChosenSkinWithoutItsFileIsAskedForAgainAtTheNextStart) {
    const SkinItem& grey = skinItems()[10];
    ASSERT_STREQ(grey.caption, "灰色苹果");
    skinItemClick(m_ini, grey);
    m_rec.recorder().clear();
    applyStoredSkin(m_ini, m_checks);
    EXPECT_EQ(m_rec.calls(), std::vector<SkinCall>{attachExCall(m_folder + "/she/8.she")});
}

TEST_F(SkinMenu, GlassItemsSwitchMoveTheMarkAndStore) {
    mnuOnClick(m_ini, m_checks);
    EXPECT_EQ(m_on, true);
    EXPECT_EQ(m_off, false);
    EXPECT_EQ(stored("glass"), "1");
    mnuOffClick(m_ini, m_checks);
    EXPECT_EQ(m_on, false);
    EXPECT_EQ(m_off, true);
    EXPECT_EQ(stored("glass"), "0");
    EXPECT_EQ(m_rec.calls(), (std::vector<SkinCall>{setAeroCall(1), setAeroCall(0)}));
    EXPECT_FALSE(m_rec.recorder().aero());
}

// "plain" is a file, so qzn.ini cannot be written beneath it. The engine calls and the check mark
// still happen.
TEST_F(SkinMenu, FailedWriteStillSwitchesTheLook) {
    std::ofstream(m_folder + "/plain") << "x";
    const std::string unwritable = m_folder + "/plain/qzn.ini";
    skinItemClick(unwritable, skinItems()[9]);
    mnuOnClick(unwritable, m_checks);
    EXPECT_EQ(m_rec.calls(), (std::vector<SkinCall>{attachExCall(m_folder + "/she/1.she"), setAeroCall(1)}));
    EXPECT_EQ(m_on, true);
}

// Needs QZN_SOURCE_DIR to find the shipped skin files. Each sheet is compared from its second line
// on, so files that differ only in their first line count as the same look.
TEST(SkinItems, StylesAreDistinctAndEveryFileShipsWithADifferentLook) {
    const char* source = std::getenv("QZN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string resources = std::string(source) + "/resources";
    std::set<std::string> controls, styles, sheets;
    ASSERT_EQ(skinItems().size(), 16u);
    EXPECT_STREQ(skinItems()[0].style, "default");
    for (const SkinItem& item : skinItems()) {
        SCOPED_TRACE(item.control);
        EXPECT_TRUE(controls.insert(item.control).second);
        EXPECT_TRUE(styles.insert(item.style).second);
        if (std::string(item.style) == "default")
            continue;
        std::optional<QString> sheet = skin::readSkinFile(skin::skinFileOfStyle(resources, item.style));
        ASSERT_TRUE(sheet.has_value());
        EXPECT_TRUE(sheets.insert(sheet->section('\n', 1).toStdString()).second);
    }
}

} // namespace
