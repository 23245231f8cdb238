#pragma once
// A window procedure that notes what it gets and hands everything to the default procedure.

#include "platform/desktop/Api.h"

#include <vector>

namespace qzn::desktop::test {

struct Received {
    Msg msg;
    WParam wParam;
    LParam lParam;
    Pid asProcess;
};

struct Spy {
    std::vector<Received> got;
    WndProc proc = makeWndProc([this](Hwnd h, Msg m, WParam w, LParam l) {
        got.push_back({m, w, l, getCurrentProcessId()});
        return defWindowProc(h, m, w, l);
    });
    std::vector<Received> only(Msg m) const {
        std::vector<Received> out;
        for (const auto& r : got)
            if (r.msg == m)
                out.push_back(r);
        return out;
    }
};

} // namespace qzn::desktop::test
