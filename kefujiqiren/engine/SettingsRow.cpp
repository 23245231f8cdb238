#include "kefujiqiren/engine/SettingsRow.h"

#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"

namespace qzn::engine {

bool saveSettingsRow(const RobotSettings& s, std::int16_t runState, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = describeDbError(why);
        return false;
    };
    auto db = db::Database::openConnection(memory().connString);
    if (!db)
        return fail(db.error());
    db::Transaction tx(*db);
    if (!tx.status().ok())
        return fail(tx.status().error());
    auto first = db->query("select top 1 * from [qzn_setting]  ");
    if (!first)
        return fail(first.error());

    auto number = [](std::int16_t v) { return db::Value(static_cast<std::int64_t>(v)); };
    const db::Fields fields = {
        {"客服卖家账号", db::Value(s.sellerAccount)}, {"自动发送", number(runState)},
        {"随机打招呼", db::Value(s.greeting)},        {"匹配不理想次数", number(s.poorLimit)},
        {"匹配不理想后说", db::Value(s.poorReply)},   {"再主动打招呼间隔分钟", number(s.regreetMinutes)},
        {"再打招呼时说", db::Value(s.regreetText)},   {"自动聊最大次数", number(s.maxAutoReplies)},
        {"结束语", db::Value(s.closingLine)},         {"启用审核通过的", number(s.approvedOnly)}};
    if (first->eof()) {
        auto added = db->addRow("qzn_setting", fields);
        if (!added)
            return fail(added.error());
    } else {
        const db::Value& id = first->field("id");
        if (!id.isInteger())
            return fail("no such column in qzn_setting: id");
        auto changed = db->updateRow("qzn_setting", id.toInteger(), fields);
        if (!changed)
            return fail(changed.error());
    }
    if (db::Status s2 = tx.commit(); !s2)
        return fail(s2.error());
    return true;
}

} // namespace qzn::engine
