#include "demo/DemoFolder.h"

#include "platform/db/Database.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qzn::demo {

namespace {

// The programs beside the resources are executables without an extension; the demo runs them
// from where they are and copies only what the programs read.
bool isProgram(const fs::directory_entry& e) {
    if (!e.is_regular_file())
        return false;
    const auto name = e.path().filename().string();
    const auto perms = e.status().permissions();
    return name.find('.') == std::string::npos && (perms & fs::perms::owner_exec) != fs::perms::none;
}

} // namespace

DemoFolder::~DemoFolder() {
    if (m_path.empty())
        return;
    std::error_code ec;
    if (fs::file_size(logPath(), ec) > 0 && !ec) {
        for (const auto& e : fs::directory_iterator(m_path, ec))
            if (e.path() != fs::path(logPath()))
                fs::remove_all(e.path(), ec);
        return;
    }
    fs::remove_all(m_path, ec);
}

std::string DemoFolder::make(const std::string& programFolder, const std::string& database) {
    std::string pattern = (fs::temp_directory_path() / "qzn-demo-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return "cannot make a temporary folder";
    m_path = pattern;
    std::error_code ec;
    fs::create_directories(this->programFolder(), ec);
    fs::create_directories(root(), ec);
    for (const auto& e : fs::directory_iterator(programFolder, ec)) {
        const auto name = e.path().filename().string();
        if (isProgram(e) || name == "answer.dll")
            continue;
        if (e.is_directory() && (name == "CMakeFiles" || name.rfind("qzn-", 0) == 0))
            continue;
        fs::copy(e.path(), this->programFolder() + "/" + name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec)
            return "cannot copy " + e.path().string() + ": " + ec.message();
    }
    // A copy: the file given is never changed.
    fs::copy_file(database, this->database(), fs::copy_options::overwrite_existing, ec);
    if (ec)
        return "cannot copy the database " + database + ": " + ec.message();
    fs::permissions(this->database(), fs::perms::owner_read | fs::perms::owner_write, ec);
    return {};
}

std::string checkDatabase(const std::string& database) {
    auto db = db::Database::open(database);
    if (!db)
        return db.error();
    for (const char* table : {"qzn_setting", "qzn_rnd", "qzn_qst", "qzn_always"}) {
        auto rs = db->query(std::string("SELECT count(*) FROM ") + table);
        if (!rs)
            return std::string("no readable table ") + table + ": " + rs.error();
        if (std::string(table) == "qzn_setting" && (rs->eof() || rs->field(0).toInteger() != 1))
            return "the table qzn_setting must hold exactly one settings row";
    }
    return {};
}

std::string sellerOf(const std::string& database) {
    auto db = db::Database::open(database);
    if (!db)
        return {};
    auto rs = db->query("SELECT \"客服卖家账号\" FROM qzn_setting ORDER BY id LIMIT 1");
    if (!rs || rs->eof())
        return {};
    const db::Value& v = rs->field(0);
    return v.isNull() ? std::string() : v.toText();
}

} // namespace qzn::demo
