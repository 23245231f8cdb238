#pragma once
// A fixture with a fresh knowledge database ("answer.dll") in a temporary folder, the
// engine's memory reset and its connection pointed at the file.

#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class AnswerDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = m_dir + "/answer.dll";
        auto db = qzn::db::Database::create(m_file);
        ASSERT_TRUE(db) << db.error();
        m_db.emplace(std::move(*db));
        qzn::engine::resetMemory();
        beforeConnect();
        qzn::engine::buildConnString(m_file);
    }
    void TearDown() override { m_db.reset(); }
    // Runs after the memory is reset, before the connection is built.
    virtual void beforeConnect() {}

    TempFolder m_temp{TempFolder::Use::Plain, "qzn-answer"};
    std::string m_dir = m_temp.path, m_file;
    std::optional<qzn::db::Database> m_db;
};
