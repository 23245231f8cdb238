/*
 * Checks a knowledge database as the assistant's start-up would. checkDatabase counts the rows of
 * each table in turn and asks for exactly one settings row. checkNow then runs the engine's
 * start-up check, which yields the seller account. checkDatabaseWithin runs checkNow in a forked
 * child, reads its answer through a pipe until a deadline, then kills and reaps the child.
 */
#include "demo/DatabaseCheck.h"

#include "kefujiqiren/engine/Mod1Start.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qzn::demo {

std::string checkDatabase(const std::string& database) {
    // In the assistant's own words, and in the order its start-up meets the tables.
    auto failed = [](const std::string& error) {
        return engine::kInitFailedPrefix + engine::describeDbError(error);
    };
    auto db = db::Database::open(database);
    if (!db)
        return failed(db.error());
    for (const char* table : {"qzn_rnd", "qzn_setting", "qzn_qst", "qzn_always"}) {
        auto rs = db->query(std::string("SELECT count(*) FROM ") + table);
        if (!rs)
            return failed(rs.error());
        // count(*) returns one row; a settings table with zero or several rows is reported as
        // broken, not as a failed open.
        if (std::string(table) == "qzn_setting" && (rs->eof() || rs->field(0).toInteger() != 1))
            return engine::kSettingsBroken;
    }
    return {};
}

namespace {

DatabaseCheck checkNow(const std::string& database) {
    DatabaseCheck check;
    check.problem = checkDatabase(database);
    // The engine's start-up check runs only once the tables are there.
    if (!check.problem.empty())
        return check;
    engine::RobotSettings settings;
    check.problem = engine::checkStartupData(engine::buildConnString(database), &settings);
    check.seller = settings.sellerAccount;
    return check;
}

} // namespace

DatabaseCheck checkDatabaseWithin(const std::string& database, std::chrono::milliseconds limit) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {"cannot check the database: no pipe", {}};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {"cannot check the database: no process", {}};
    }
    if (pid == 0) {
        ::close(fds[0]);
        const DatabaseCheck check = checkNow(database);
        // The parent splits the answer at the first NUL, giving the problem first and the seller
        // after it.
        const std::string out = check.problem + '\0' + check.seller;
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    bool finished = false;
    for (const auto deadline = std::chrono::steady_clock::now() + limit;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        // A poll that times out or is interrupted goes round again, and the deadline check then
        // ends the loop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            // End of file means the child closed its end; a read error is reported as not
            // finishing in time.
            finished = n == 0;
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    // The kill above ends a child still running; waitpid reaps it either way, so no zombie
    // remains.
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto nul = got.find('\0');
    // Finished with no NUL means the child closed the pipe without writing its answer.
    if (!finished || nul == std::string::npos) {
        if (!finished)
            return {"reading it did not finish within " + std::to_string(limit.count() / 1000) + " seconds",
                    {}};
        return {"reading it failed", {}};
    }
    // For "\0acct" the problem is empty and the seller is "acct".
    return {got.substr(0, nul), got.substr(nul + 1)};
}

std::string setSeller(const std::string& database, const std::string& seller) {
    auto db = db::Database::open(database);
    if (!db)
        return db.error();
    // With no WHERE clause, every settings row gets the account, bound as a parameter.
    auto done = db->execute("UPDATE qzn_setting SET [客服卖家账号] = ?", {db::Value(seller)});
    return done ? std::string() : done.error();
}

} // namespace qzn::demo
