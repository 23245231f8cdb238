#include "kefujiqiren/engine/Mod0327.h"

#include "platform/net/Http.h"
#include "platform/text/Gbk.h"

namespace qzn::engine {

HttpTextReply httpGetTextReply(const std::string& url, int limitMs) {
    HttpTextReply reply;
    if (url.empty()) {
        reply.error = "no address";
        return reply;
    }
    net::HttpOptions options;
    options.deadlineMs = limitMs;
    net::HttpResponse response = net::httpGet(url, options);
    reply.complete = response.complete;
    reply.status = response.status;
    if (!response.complete) {
        reply.error = response.error.empty() ? std::string("no complete response") : response.error;
        return reply;
    }
    reply.text = text::fromGbk(response.body);
    return reply;
}

std::string httpGetText(const std::string& url) {
    return httpGetTextReply(url).text;
}

} // namespace qzn::engine
