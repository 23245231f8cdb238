#pragma once
// The hidden form of the rating checker ("青禾宝读评价", never shown): it holds the browser Web1,
// the four stage timers and the flash timer of a lookup. Made on first use.

#include "platform/ui/Form.h"
#include "ratingchecker/app/RatingLookup.h"
#include "ratingchecker/forms/RatingWeb.h"

#include <memory>

namespace qzn::rating {

class RatingList;

class FrmParent : public ui::Form {
public:
    FrmParent(RatingList& list, RatingLookup::View view);
    ~FrmParent() override;

    RatingWeb& Web1() { return *m_web; }
    RatingLookup& lookup() { return *m_lookup; }
    bool getPingJia(const std::string& toName, const std::string& fromName) {
        return m_lookup->getPingJia(toName, fromName);
    }

private:
    std::unique_ptr<RatingWeb> m_web;
    std::unique_ptr<RatingLookup> m_lookup;
};

} // namespace qzn::rating
