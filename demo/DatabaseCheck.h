#pragma once
// What the demo learns of a knowledge database before anything starts. Only reads the file,
// but for the seller account written into the demo's own copy.

#include <chrono>
#include <string>

namespace qzn::demo {

// Why the file cannot serve as the knowledge database (not a database, or without the tables
// and the settings row the assistant reads), in the words of the assistant's start-up
// ("初始化数据失败：…", "参数配置出现错误，数据库已损坏"); empty when it can. Only reads the file.
std::string checkDatabase(const std::string& database);

// What the demo learns of a database before anything starts: why it cannot serve (the tables,
// then the settings row, as the assistant's own start-up would say it), else its seller account.
struct DatabaseCheck {
    std::string problem; // empty when the database can serve
    std::string seller;
};
// Checks in a child process that is ended after the time limit, so that a crafted database
// (a view that never ends) cannot hang the demo. Only reads the file.
DatabaseCheck checkDatabaseWithin(const std::string& database, std::chrono::milliseconds limit);

// Writes the seller account into the settings row of the database (the demo's copy).
std::string setSeller(const std::string& database, const std::string& seller);

} // namespace qzn::demo
