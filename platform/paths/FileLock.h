#pragma once
// An advisory lock on a file, so that one program at a time works on a folder that programs on
// several desktops may share: held while the object lives, and freed by the system when the
// process ends, a crash included. The file is created when missing, never opened through a link,
// and not passed on to the programs this one starts.

#include <string_view>

namespace qzn::paths {

class FileLock {
public:
    enum class State {
        Held,
        Busy,   // another holds it
        Failed, // the file could not be opened
    };

    explicit FileLock(std::string_view path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Failed;
};

} // namespace qzn::paths
