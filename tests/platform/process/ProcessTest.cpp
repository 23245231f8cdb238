/*
 * Tests command-line parsing and shell, which sends a line to a program start, a control
 * registration, a power request or opening a web address. SetUp writes executable scripts into the
 * program folder and installs a RecordingBackend, which collects spawned argument lists, modes,
 * power requests and one entry per attempt. The last test removes the backend and checks real
 * spawning, the power log and the journal.
 */
#include "tests/support/TempFolder.h"

#include "platform/paths/Files.h"
#include "platform/process/Process.h"
#include "platform/profile/Registry.h"
#include "tests/support/Eventually.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace qzn::process;
namespace paths = qzn::paths;

namespace {

// A program folder with some of the suite's programs, and a recording backend in place.
struct ProcessFixture : ::testing::Test {
    void SetUp() override {
        for (const char* name : {"qzn", "qznLock", "Qzn智能客服", "暮钟", "qznip"})
            addProgram(bin() + "/" + name, "#!/bin/sh\n");
        // With the recorder installed nothing is really started; TearDown removes it.
        setBackend(&recorder);
    }
    void TearDown() override { setBackend(nullptr); }

    std::string bin() const { return t.path + "/bin"; }
    static void addProgram(const std::string& path, const std::string& script) {
        paths::writeWholeFile(path, script);
        ::chmod(path.c_str(), 0755);
    }

    TempFolder t;
    RecordingBackend recorder;
};

} // namespace

TEST_F(ProcessFixture, ParsesEachKindOfCommandLine) {
    ParseResult r = parseCommandLine(paths::programFolder() + "\\qzn.exe");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.command.kind, CommandKind::Program);
    EXPECT_EQ(r.command.program, bin() + "/qzn");

    // Runs of blanks between words are accepted.
    r = parseCommandLine("regsvr32  Lumo.ocx -s");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.command.kind, CommandKind::RegisterControl);
    EXPECT_EQ(r.command.controlFile, "Lumo.ocx");
    EXPECT_TRUE(r.command.silent);

    r = parseCommandLine("shutdown -s -f  -t   58 ");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.command.kind, CommandKind::Shutdown);
    EXPECT_TRUE(r.command.shutdown.powerOff && r.command.shutdown.force);
    EXPECT_EQ(r.command.shutdown.seconds, 58);
    r = parseCommandLine("shutdown  -a");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.command.shutdown.abort);

    r = parseCommandLine("Explorer   http://www.example.com/err.htm");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.command.kind, CommandKind::OpenWeb);
    EXPECT_EQ(r.command.url, "http://www.example.com/err.htm");

    // Each of these must be rejected: a missing control file, shutdown without -s or -a, a missing
    // or unknown value, -s together with -r, and addresses that are not complete http addresses or
    // that contain a blank.
    for (const char* bad : {"", "regsvr32 -s", "shutdown -t 58", "shutdown -s -t", "shutdown -s -x",
                            "shutdown -s -r", "Explorer   file:///etc/passwd", "Explorer   http://",
                            "Explorer   javascript:alert(1)", "Explorer   http://a.com/x y"})
        EXPECT_FALSE(parseCommandLine(bad).ok) << bad;
}

TEST_F(ProcessFixture, StartsTheSuitesProgramsAndFailsForMissingOnes) {
    const std::string dir = paths::programFolder();
    struct Case {
        std::string line;
        std::string program; // empty: failure
    } cases[] = {
        {dir + "\\qzn.exe", bin() + "/qzn"},     {dir + "\\Qzn智能客服.exe", bin() + "/Qzn智能客服"},
        {dir + "\\暮钟.exe", bin() + "/暮钟"},   {"qznLock.exe", bin() + "/qznLock"},
        {dir + "\\qznip.exe", bin() + "/qznip"}, {dir + "\\qznqfq.exe", ""},
        {dir + "\\qznfileencode.exe", ""},
    };
    for (const Case& c : cases) {
        recorder.spawned.clear();
        // Windows program lines map to bin with ".exe" dropped. A program missing from bin fails
        // with an error and spawns nothing.
        StartResult r = shell(c.line, ShowMode::Normal);
        EXPECT_EQ(r.ok, !c.program.empty()) << c.line;
        if (c.program.empty()) {
            EXPECT_TRUE(recorder.spawned.empty());
            EXPECT_FALSE(r.error.empty());
        } else {
            ASSERT_EQ(recorder.spawned.size(), 1u) << c.line;
            EXPECT_EQ(recorder.spawned[0], std::vector<std::string>{c.program});
        }
    }
    // There is one entry per call, failures included.
    EXPECT_EQ(recorder.entries.size(), std::size(cases));
    EXPECT_FALSE(recorder.entries.back().ok);
}

TEST_F(ProcessFixture, ProgramPathsWithBlanks) {
    paths::makeFolder(bin() + "/my tools");
    addProgram(bin() + "/my tools/tool", "#!/bin/sh\n");
    EXPECT_TRUE(shell(bin() + "\\my tools\\tool.exe", ShowMode::Normal).ok);
    // A quoted path keeps its blanks, and a quoted argument stays a single argument.
    EXPECT_TRUE(shell("\"" + bin() + "/my tools/tool\" a \"b c\"", ShowMode::Hidden).ok);
    ASSERT_EQ(recorder.spawned.size(), 2u);
    EXPECT_EQ(recorder.spawned[0], std::vector<std::string>{bin() + "/my tools/tool"});
    EXPECT_EQ(recorder.spawned[1], (std::vector<std::string>{bin() + "/my tools/tool", "a", "b c"}));
    EXPECT_EQ(recorder.spawnModes[1], ShowMode::Hidden);
}

TEST_F(ProcessFixture, RegistersKnownControlsInTheRegistry) {
    // Registration fails until the library file exists in bin, and an unknown control fails even
    // then.
    EXPECT_FALSE(shell("regsvr32  Lumo.ocx -s", ShowMode::MinimizedFocus).ok); // library not built yet
    EXPECT_EQ(registeredControlPath("LUMO.LumoCtrl.1"), "");
    paths::writeWholeFile(bin() + "/libLumo.so", "x");
    paths::writeWholeFile(bin() + "/libbkDLControl.so", "x");
    EXPECT_TRUE(shell("regsvr32  Lumo.ocx -s", ShowMode::MinimizedFocus).ok);
    EXPECT_TRUE(shell("regsvr32  bkDLControl.ocx -s", ShowMode::MinimizedFocus).ok);
    EXPECT_FALSE(shell("regsvr32  Other.ocx -s", ShowMode::MinimizedFocus).ok);
    EXPECT_EQ(registeredControlPath("LUMO.LumoCtrl.1"), bin() + "/libLumo.so");
    EXPECT_EQ(registeredControlPath("工程1.bkDLControl"), bin() + "/libbkDLControl.so");
    EXPECT_TRUE(recorder.spawned.empty()); // registration runs nothing
    // Per-user registration works for a user without rights on the machine hive.
    qzn::profile::setMachineWritesRefused(true);
    // While machine writes are refused, -u still succeeds and the lookup is empty afterwards;
    // registering again also succeeds.
    EXPECT_TRUE(shell("regsvr32 Lumo.ocx -u -s", ShowMode::MinimizedFocus).ok);
    EXPECT_EQ(registeredControlPath("LUMO.LumoCtrl.1"), "");
    EXPECT_TRUE(shell("regsvr32  Lumo.ocx -s", ShowMode::MinimizedFocus).ok);
    qzn::profile::setMachineWritesRefused(false);
}

TEST_F(ProcessFixture, ShutdownAndWebAddressesGoToTheirStandIns) {
    EXPECT_TRUE(shell("shutdown -s -f  -t   58 ", ShowMode::MinimizedFocus).ok);
    EXPECT_TRUE(shell("shutdown  -a", ShowMode::MinimizedFocus).ok);
    ASSERT_EQ(recorder.powerRequests.size(), 2u);
    EXPECT_TRUE(recorder.powerRequests[0].powerOff);
    EXPECT_EQ(recorder.powerRequests[0].seconds, 58);
    EXPECT_TRUE(recorder.powerRequests[1].abort);

    EXPECT_TRUE(shell("Explorer   http://www.example.com/a?b=1&c=$(reboot)", ShowMode::Normal).ok);
    EXPECT_FALSE(shell("Explorer   ftp://x", ShowMode::Normal).ok);
    ASSERT_EQ(recorder.spawned.size(), 1u);
    // The address reaches xdg-open as a single argument with its text unchanged. ftp is refused
    // before anything is spawned.
    EXPECT_EQ(recorder.spawned[0],
              (std::vector<std::string>{"xdg-open", "http://www.example.com/a?b=1&c=$(reboot)"}));
    // Four entries: both shutdowns, the opened address and the refused one.
    EXPECT_EQ(recorder.entries.size(), 4u);
}

TEST_F(ProcessFixture, RealBackendSpawnsWithoutWaitingAndRecordsPower) {
    // With the real backend in place, the script writes to a temporary name and renames it, so the
    // reader never sees a half-written file. It records QZN_SHOW_MODE and its argument count.
    setBackend(nullptr);
    addProgram(bin() + "/qznLock", "#!/bin/sh\necho \"$QZN_SHOW_MODE $#\" > \"$(dirname \"$0\")/ran.tmp\"\n"
                                   "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/ran\"\n");
    StartResult r = shell(paths::programFolder() + "\\qznLock.exe", ShowMode::MinimizedFocus);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(r.pid, 0);
    // Waits for the program's own output, not for a time.
    std::optional<std::string> out;
    qzn::testing::eventually([&] { return (out = paths::readWholeFile(bin() + "/ran")).has_value(); });
    EXPECT_EQ(out, "minimized 0\n");

    EXPECT_TRUE(shell("shutdown -s -f  -t   58 ", ShowMode::MinimizedFocus).ok);
    EXPECT_TRUE(shell("shutdown  -a", ShowMode::MinimizedFocus).ok);
    // With the real backend, power requests are written to the power log rather than carried out.
    EXPECT_EQ(paths::readWholeFile(powerLogFile()), "power-off force in 58 s\nabort\n");
    std::string journal = paths::readWholeFile(journalFile()).value_or("");
    // Journal lines are tab-separated: status, kind, mode, then the command line.
    EXPECT_NE(journal.find("ok\tprogram\tminimized\t"), std::string::npos);
    EXPECT_NE(journal.find("ok\tshutdown\tminimized\tshutdown  -a"), std::string::npos);
}
