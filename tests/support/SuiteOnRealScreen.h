#pragma once
// The suite's separate programs on a real X screen of the test's own (Xvfb with openbox, see
// RealScreen.h), on real time: the desktop service, a demo folder with the program folder and its
// knowledge database and the stand-in root, and the test joined to that desktop. The programs
// start from the build's program folder (QZN_PROGRAM_FOLDER), their output in files beside the
// test's, and each still running is stopped at the test's end. Without Xvfb and openbox the test
// is skipped. Tests that use it link xcb, the demo folder and the desktop.

#include "demo/DemoFolder.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/RemoteDesktop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RealScreen.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qzn::testing {

class SuiteOnRealScreen : public ::testing::Test {
protected:
    // The test's folder takes the name; the database is a file of the program folder, copied.
    SuiteOnRealScreen(const char* folderName, std::string database)
        : m_temp(TempFolder::Use::Plain, folderName), m_database(std::move(database)) {}

    void SetUp() override {
        using namespace std::chrono_literals;
        namespace dt = qzn::desktop;
        ASSERT_FALSE(m_temp.path.empty());
        if (const std::string problem = m_x.start(m_temp.file("screen")); !problem.empty())
            GTEST_SKIP() << problem;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        const std::string address = m_temp.file("desktop.sock");
        ::setenv("QZN_DESKTOP", address.c_str(), 1);
        m_service = e2e::spawn(m_bin + "/qzn-desktopd", {"--foreground"}, out("service"));
        std::string error;
        ASSERT_TRUE(e2e::eventually(
            [&] { return (m_desktop = dt::RemoteDesktop::connect(address, "test.exe", &error)) != nullptr; },
            30s))
            << error;
        m_scoped = std::make_unique<dt::ScopedDesktop>(*m_desktop);
        ASSERT_EQ(m_folder.make(m_bin, m_bin + "/" + m_database), "");
        ::setenv("QZN_PROGRAM_DIR", m_folder.programFolder().c_str(), 1);
        ::setenv("QZN_ROOT", m_folder.root().c_str(), 1);
    }
    void TearDown() override {
        for (auto it = m_programs.rbegin(); it != m_programs.rend(); ++it)
            stop(*it);
        m_scoped.reset();
        m_desktop.reset();
        stop(m_service);
        for (const char* name : {"DISPLAY", "QZN_DESKTOP", "QZN_PROGRAM_DIR", "QZN_ROOT"})
            ::unsetenv(name);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // Where a program's output goes.
    std::string out(const std::string& name) const { return m_temp.file(name + ".out"); }
    pid_t start(const std::string& program, const std::vector<std::string>& args) {
        const pid_t pid = e2e::spawn(m_bin + "/" + program, args, out(program), true);
        m_programs.push_back(pid);
        return pid;
    }
    // Waits for a program of the test to end; its exit code.
    int ended(pid_t pid) {
        std::erase(m_programs, pid);
        return e2e::finish(pid, std::chrono::seconds(60));
    }
    static void stop(pid_t pid) {
        if (pid > 0 && ::kill(pid, SIGTERM) == 0)
            e2e::finish(pid, std::chrono::seconds(30));
    }
    // Types the password into the idle lock's screen and presses its unlock button, through the
    // desktop; false when the screen has no password box or button.
    static bool unlockThroughTheDesktop(desktop::Hwnd lockScreen, const std::string& password) {
        namespace dt = qzn::desktop;
        dt::Hwnd box = 0;
        dt::Hwnd button = 0;
        for (dt::Hwnd c : dt::current().children(lockScreen)) {
            if (dt::getClassName(c) == "ThunderRT6TextBox")
                box = c;
            else if (dt::getClassName(c) == "ThunderRT6CommandButton")
                button = c;
        }
        if (!box || !button)
            return false;
        dt::setWindowText(box, password);
        dt::sendMessage(button, dt::BM_CLICK, 0, 0);
        return true;
    }

    const std::string m_bin = QZN_PROGRAM_FOLDER;
    TempFolder m_temp;
    std::string m_database;
    demo::DemoFolder m_folder;
    RealScreen m_x;
    pid_t m_service = -1;
    std::vector<pid_t> m_programs;
    std::unique_ptr<desktop::RemoteDesktop> m_desktop;
    std::unique_ptr<desktop::ScopedDesktop> m_scoped;
};

} // namespace qzn::testing
