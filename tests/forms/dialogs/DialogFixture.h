#pragma once
// The dialogs' tests: a fresh knowledge database as the program folder's "answer.dll", a
// recording desktop on the virtual clock, the assistant's program title for message boxes, and
// a main window that records the phrase-page rebuilds.

#include "kefujiqiren/engine/KfHost.h"
#include "platform/desktop/TestDesktop.h"
#include "platform/paths/Paths.h"
#include "platform/ui/MessageBoxes.h"
#include "tests/engine/road/FakeKfHost.h"
#include "tests/support/AnswerDatabase.h"

#include <string>
#include <vector>

namespace qzn::testing {

class PhrasePageHost : public engine::FakeKfHost {
public:
    void CreateTB(const std::string& aType, const std::string& searchKeyStr) override {
        rebuilds.emplace_back(aType, searchKeyStr);
    }
    std::vector<std::pair<std::string, std::string>> rebuilds;
};

class DialogTest : public AnswerDatabaseTest {
protected:
    void beforeConnect() override {
        paths::setProgramFolder(m_dir);
        ui::setProgramTitle("青禾宝智能客服人");
        engine::setKfHost(&m_host);
    }
    void TearDown() override {
        engine::setKfHost(nullptr);
        paths::setProgramFolder({});
        AnswerDatabaseTest::TearDown();
    }
    const std::vector<desktop::MessageBoxRequest>& boxes() const { return m_desk.boxes(); }
    std::string lastBox() const { return boxes().empty() ? std::string() : boxes().back().text; }
    // The texts of a column of a table, by id.
    std::vector<std::string> column(const std::string& table, const std::string& field) {
        std::vector<std::string> out;
        auto rs = m_db->query("select " + field + " from " + table + " order by id");
        for (const auto& row : rs->rows())
            out.push_back(row[0].isNull() ? std::string("<null>") : row[0].toText());
        return out;
    }

    desktop::TestDesktop m_desk{"Qzn智能客服.exe"};
    PhrasePageHost m_host;
};

} // namespace qzn::testing
