/*
 * Builds the hidden form's browser, opened on test.htm in the program folder with the market
 * hosts, then the lookup built on that browser; the destructor drops the lookup before the
 * browser.
 */
#include "ratingchecker/forms/FrmParent.h"

#include "platform/paths/Paths.h"
#include "ratingchecker/app/ModRating.h"

namespace qzn::rating {

FrmParent::FrmParent(RatingList& list, RatingLookup::View view)
    : ui::Form({.name = "FrmParent", .caption = kParentCaption, .showInTaskbar = false}) {
    const std::string startPage = paths::toNative(paths::programFolder() + "\\test.htm");
    m_web = std::make_unique<RatingWeb>(marketHosts(), startPage);
    m_lookup = std::make_unique<RatingLookup>(*m_web, list, std::move(view), startPage);
}

FrmParent::~FrmParent() {
    m_lookup.reset();
    m_web.reset();
}

} // namespace qzn::rating
