#include "platform/skin/SkinEngine.h"

#include "platform/skin/QtSkinEngine.h"

#include <mutex>
#include <ostream>

namespace qzn::skin {
namespace {

std::mutex g_mutex;
std::unique_ptr<SkinEngine> g_engine;

} // namespace

SkinEngine& engine() {
    std::lock_guard lock(g_mutex);
    if (!g_engine)
        g_engine = std::make_unique<QtSkinEngine>();
    return *g_engine;
}

std::unique_ptr<SkinEngine> setEngine(std::unique_ptr<SkinEngine> e) {
    std::lock_guard lock(g_mutex);
    std::swap(g_engine, e);
    return e;
}

int SkinH_Attach() {
    return engine().attach();
}

int SkinH_AttachEx(const std::string& file, const std::string& password) {
    return engine().attachEx(file, password);
}

int SkinH_SetAero(int on) {
    return engine().setAero(on);
}

std::ostream& operator<<(std::ostream& os, const SkinCall& call) {
    os << call.function << "(";
    if (call.function == "SkinH_AttachEx")
        os << '"' << call.file << "\", \"" << call.password << '"';
    else if (call.function == "SkinH_SetAero")
        os << call.aero;
    return os << ")";
}

SkinCall attachCall() {
    return {"SkinH_Attach", {}, {}, -1};
}

SkinCall attachExCall(std::string file, std::string password) {
    return {"SkinH_AttachEx", std::move(file), std::move(password), -1};
}

SkinCall setAeroCall(int on) {
    return {"SkinH_SetAero", {}, {}, on};
}

int RecordingEngine::attach() {
    m_calls.push_back(attachCall());
    return 1;
}

int RecordingEngine::attachEx(const std::string& file, const std::string& password) {
    m_calls.push_back(attachExCall(file, password));
    return 1;
}

int RecordingEngine::setAero(int on) {
    m_calls.push_back(setAeroCall(on));
    if (on == 0 || on == 1)
        m_aero = on == 1;
    return 1;
}

ScopedRecordingEngine::ScopedRecordingEngine() {
    auto recorder = std::make_unique<RecordingEngine>();
    m_recorder = recorder.get();
    m_previous = setEngine(std::move(recorder));
}

ScopedRecordingEngine::~ScopedRecordingEngine() {
    setEngine(std::move(m_previous));
}

} // namespace qzn::skin
