// The build's resource step against the seller's knowledge database: a copy of resources/ built
// as a project of its own, as a seller's build folder sees it. A database the seller has changed
// stays byte for byte through a rebuild after the seed changed (as after a pull); the sample is
// rebuilt beside it under its own name; a missing database is made from the sample.

#include "platform/db/Database.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ResourcesBuild : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("QZN_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        fs::create_directories(m_src);
        fs::copy(std::string(source) + "/resources", m_src + "/resources", fs::copy_options::recursive);
        std::ofstream(m_src + "/CMakeLists.txt") << "cmake_minimum_required(VERSION 3.25)\n"
                                                    "project(resources_only NONE)\n"
                                                    "set(QZN_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)\n"
                                                    "add_subdirectory(resources)\n";
        ASSERT_EQ(cmake({"-S", m_src, "-B", m_build, "-G", QZN_CMAKE_GENERATOR,
                         "-DCMAKE_MAKE_PROGRAM=" + std::string(QZN_MAKE_PROGRAM)}),
                  0)
            << readFile(m_log);
    }
    int cmake(const std::vector<std::string>& args) {
        const pid_t pid = qzn::e2e::spawn(QZN_CMAKE_COMMAND, args, m_log);
        return pid > 0 ? qzn::e2e::finish(pid, 300s) : -1;
    }
    int build() { return cmake({"--build", m_build}); }
    static std::int64_t count(const std::string& database, const std::string& sql) {
        auto db = qzn::db::Database::open(database);
        if (!db)
            return -1;
        auto rows = db->query(sql);
        return rows && !rows->eof() ? rows->field(0).toInteger() : -1;
    }

    TempFolder m_temp{TempFolder::Use::Plain, "qzn-resources"};
    std::string m_src = m_temp.path + "/src", m_build = m_temp.path + "/build", m_log = m_temp.path + "/log";
    std::string m_database = m_build + "/bin/answer.dll", m_sample = m_build + "/bin/answer.sample.dll";
};

TEST_F(ResourcesBuild, TheSellersKnowledgeDatabaseIsNeverReplacedAndAMissingOneIsMadeFromTheSample) {
    ASSERT_EQ(build(), 0) << readFile(m_log);
    ASSERT_TRUE(fs::exists(m_database));

    // The seller's own entry.
    {
        auto db = qzn::db::Database::open(m_database);
        ASSERT_TRUE(db) << db.error();
        ASSERT_TRUE(db->execute("INSERT INTO qzn_qst (keywords, Question, Answer, passed) VALUES "
                                "('自己的', '卖家自己的问题', '卖家自己的回答', 1)"));
    }
    const std::string sellers = readFile(m_database);
    // A newer seed, as a pull brings it.
    const std::string seed = m_src + "/resources/db/answer.sql";
    std::ofstream(seed, std::ios::app) << "INSERT INTO \"qzn_rnd\" (\"ASW\") VALUES ('新的样例回复');\n";
    fs::last_write_time(seed, fs::file_time_type::clock::now() + 10s);

    ASSERT_EQ(build(), 0) << readFile(m_log);
    EXPECT_TRUE(readFile(m_database) == sellers) << "the seller's database was changed";
    EXPECT_EQ(count(m_database, "SELECT COUNT(*) FROM qzn_qst WHERE Question = '卖家自己的问题'"), 1);
    EXPECT_EQ(count(m_sample, "SELECT COUNT(*) FROM qzn_rnd WHERE ASW = '新的样例回复'"), 1);
    EXPECT_EQ(count(m_sample, "SELECT COUNT(*) FROM qzn_qst WHERE Question = '卖家自己的问题'"), 0);

    // Without a database the build makes one from the sample.
    fs::remove(m_database);
    ASSERT_EQ(build(), 0) << readFile(m_log);
    EXPECT_TRUE(readFile(m_database) == readFile(m_sample));
    EXPECT_FALSE(fs::exists(m_database + ".new"));
}

} // namespace
