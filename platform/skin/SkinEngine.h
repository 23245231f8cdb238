#pragma once
// The skin engine's three calls as the programs make them. The look belongs to the whole
// program, windows opened later included; a later attach replaces the one before. Failures
// are silent: a missing or unreadable skin file keeps the current look, and no caller reads
// the result.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace qzn::skin {

class SkinEngine {
public:
    virtual ~SkinEngine() = default;
    // The built-in default skin.
    virtual int attach() = 0;
    // The skin stored in file; the password is always the empty text.
    virtual int attachEx(const std::string& file, const std::string& password) = 0;
    // Glass on (1) or off (0); other values change nothing.
    virtual int setAero(int on) = 0;
    // The last glass value set, remembered either way.
    virtual bool aero() const = 0;
};

// The one place that picks the engine: the style-sheet engine unless one was installed.
SkinEngine& engine();
// Installs an engine (tests); null goes back to the style-sheet engine. Returns the previous one.
std::unique_ptr<SkinEngine> setEngine(std::unique_ptr<SkinEngine> e);

int SkinH_Attach();
int SkinH_AttachEx(const std::string& file, const std::string& password);
int SkinH_SetAero(int on);

// One call as the recording engine saw it.
struct SkinCall {
    std::string function; // "SkinH_Attach", "SkinH_AttachEx" or "SkinH_SetAero"
    std::string file;     // SkinH_AttachEx only
    std::string password; // SkinH_AttachEx only
    int aero = -1;        // SkinH_SetAero only

    bool operator==(const SkinCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SkinCall& call);

SkinCall attachCall();
SkinCall attachExCall(std::string file, std::string password = {});
SkinCall setAeroCall(int on);

// Records each call with its arguments and changes no look.
class RecordingEngine : public SkinEngine {
public:
    int attach() override;
    int attachEx(const std::string& file, const std::string& password) override;
    int setAero(int on) override;
    bool aero() const override { return m_aero; }

    const std::vector<SkinCall>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

private:
    std::vector<SkinCall> m_calls;
    bool m_aero = false;
};

// Installs a recording engine for the scope's lifetime and puts the previous engine back.
class ScopedRecordingEngine {
public:
    ScopedRecordingEngine();
    ~ScopedRecordingEngine();
    ScopedRecordingEngine(const ScopedRecordingEngine&) = delete;
    ScopedRecordingEngine& operator=(const ScopedRecordingEngine&) = delete;

    RecordingEngine& recorder() { return *m_recorder; }
    const std::vector<SkinCall>& calls() const { return m_recorder->calls(); }

private:
    RecordingEngine* m_recorder;
    std::unique_ptr<SkinEngine> m_previous;
};

} // namespace qzn::skin
