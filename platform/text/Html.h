#pragma once
// Escaping of chat text that goes into an HTML fragment of the conversation log or a page.

#include <string>
#include <string_view>

namespace qzn::text {

// & < > " ' become &amp; &lt; &gt; &quot; &#39;; everything else stays.
std::string htmlEscape(std::string_view s);

} // namespace qzn::text
