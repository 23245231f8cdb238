#pragma once
// A recording desktop on the virtual clock with the offscreen Qt application, for form tests.

#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

namespace qzn::ui::testing {

class UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication(); }

    // Runs what is due now, Qt's events included.
    void pump() { m_desk.loop().doEvents(); }
    desktop::Pid otherProcess() {
        if (!m_other)
            m_other = m_desk.addProcess("qznLiveUpdate.exe");
        return m_other;
    }

    desktop::TestDesktop m_desk{"Qzn智能客服.exe"};
    desktop::Pid m_other = 0;
};

} // namespace qzn::ui::testing
