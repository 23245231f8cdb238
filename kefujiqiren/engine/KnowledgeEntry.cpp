/*
 * Adds one knowledge entry in a single transaction and builds the URL that reports such an entry.
 * addKnowledgeEntry cleans the three texts first, so the outcome carries exactly what was compared
 * and stored. Every failure leaves the result at Failed with the cause in error.
 */
#include "kefujiqiren/engine/KnowledgeEntry.h"

#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "platform/db/Database.h"
#include "shared/ModFun.h"
#include "shared/ModServer.h"

namespace qzn::engine {

AddEntryOutcome addKnowledgeEntry(std::string_view keyword, std::string_view question,
                                  std::string_view answer) {
    AddEntryOutcome out;
    out.keyword = safeText(keyword);
    out.question = safeText(question);
    out.answer = safeText(answer);

    auto db = db::Database::openConnection(memory().connString);
    if (!db) {
        out.error = describeDbError(db.error());
        return out;
    }
    db::Transaction tx(*db);
    if (!tx.status().ok()) {
        out.error = describeDbError(tx.status().error());
        return out;
    }
    // SQLite's NOCASE folds ASCII letters only, as the matching's LIKE does.
    auto same = db->query("select id from [qzn_qst] where keywords = ? collate nocase", {out.keyword});
    if (!same) {
        out.error = describeDbError(same.error());
        return out;
    }
    // A duplicate returns before any write, so nothing is committed.
    if (same->recordCount() >= 1) {
        out.result = AddEntryResult::Duplicate;
        return out;
    }
    auto added = db->addRow("qzn_qst", {{"keywords", db::Value(out.keyword)},
                                        {"Question", db::Value(out.question)},
                                        {"Answer", db::Value(out.answer)},
                                        {"passed", db::Value(std::int64_t{1})}});
    if (!added) {
        out.error = describeDbError(added.error());
        return out;
    }
    if (db::Status s = tx.commit(); !s) {
        out.error = describeDbError(s.error());
        return out;
    }
    out.result = AddEntryResult::Added;
    return out;
}

std::string keyWordsUploadUrl(std::string_view keyword, std::string_view question, std::string_view answer,
                              std::string_view sellerAccount) {
    using shared::urlEncodeGbk;
    // The four values are encoded one by one, so characters such as "&" inside a text cannot split
    // a parameter.
    return shared::makerUrl("/qzn/addKeyWords.asp?keyWords=" + urlEncodeGbk(keyword) +
                            "&Question=" + urlEncodeGbk(question) + "&Answer=" + urlEncodeGbk(answer) +
                            "&CURmyKfName=" + urlEncodeGbk(sellerAccount));
}

} // namespace qzn::engine
