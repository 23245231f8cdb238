#pragma once
// The reply road on the virtual clock: the IM client simulator, a knowledge base in a
// temporary database, the robot's memory set for full-automatic work, and a main window whose
// procedure is the robot's notice procedure. The main window itself is given by the test
// (a stand-in here, the real one in the end-to-end tests).

#include "imsim/ImClient.h"
#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "kefujiqiren/engine/ModKfjqr.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "platform/desktop/Api.h"
#include "platform/desktop/TestDesktop.h"
#include "shared/ModChatWin.h"
#include "shared/ModFun.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qzn::engine {

namespace dt = qzn::desktop;

inline const std::string kSeller = "青禾宝小店";
inline const std::string kPoorReply = "亲，这个问题我去问问掌柜再回复您";
inline const std::string kRandom = "嗯嗯，您说";

// The robot's memory and knowledge base for one test; the desktop and the loop come first.
class RoadWorld {
public:
    RoadWorld() {
        shared::setServedProgram(shared::Program::Assistant);
        m_file = m_dir + "/answer.dll";
        const std::string& file = m_file;
        auto db = db::Database::create(file);
        if (db) {
            m_db.emplace(std::move(*db));
            m_db->execute("DELETE FROM qzn_qst");
        }
        resetMemory();
        resetDeliveryState();
        dropKnowledgeIndex();
        buildConnString(file);
        clearBuyerSlots(loop::current().epochMs());
        shared::curChatHwnd = 0;
        RobotMemory& mem = memory();
        mem.settings.sellerAccount = kSeller;
        mem.settings.poorLimit = 3;
        mem.settings.poorReply = kPoorReply;
        mem.randomReplies = {kRandom};
        mem.workMode = 2;
        mem.runState = 1;
    }
    ~RoadWorld() {
        resetDeliveryState();
        dropKnowledgeIndex();
        m_db.reset();
    }
    RoadWorld(const RoadWorld&) = delete;
    RoadWorld& operator=(const RoadWorld&) = delete;

    bool ready() const { return m_db.has_value(); }
    const std::string& file() const { return m_file; }

    void addKnowledge(const std::string& keywords, const std::string& question, const std::string& answer) {
        ASSERT_TRUE(m_db);
        ASSERT_TRUE(m_db->addRow("qzn_qst", {{"keywords", db::Value(keywords)},
                                             {"Question", db::Value(question)},
                                             {"Answer", db::Value(answer)},
                                             {"passed", db::Value(1)}}));
    }

private:
    TempFolder m_temp{TempFolder::Use::Plain, "qzn-road"};
    std::string m_dir = m_temp.path;
    std::string m_file;
    std::optional<db::Database> m_db;
};

// Transcript helpers.
inline std::vector<imsim::TranscriptEvent> eventsOf(imsim::ImClient& client, const std::string& kind,
                                                    dt::Hwnd window = 0) {
    std::vector<imsim::TranscriptEvent> out;
    for (const auto& e : client.transcript().events())
        if (e.event == kind && (window == 0 || e.window == window))
            out.push_back(e);
    return out;
}

inline std::vector<std::string> sentTexts(imsim::ImClient& client, dt::Hwnd window = 0) {
    std::vector<std::string> out;
    for (const auto& e : eventsOf(client, "send", window))
        out.push_back(e.text);
    return out;
}

} // namespace qzn::engine
