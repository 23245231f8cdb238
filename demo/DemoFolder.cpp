#include "demo/DemoFolder.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qzn::demo {

namespace {

constexpr const char* kPrefix = "qzn-demo-";

// The suite's programs, linked into the demo's program folder: the menus start them from there.
// The folder's other programs (the tools, the tests) stay out.
const char* const kSuitePrograms[] = {"Qzn智能客服", "qzn", "qznLiveUpdate", "qznLock", "暮钟"};

// The programs beside the resources are executables without an extension; none is copied.
bool isProgram(const fs::directory_entry& e) {
    if (!e.is_regular_file())
        return false;
    const auto name = e.path().filename().string();
    const auto perms = e.status().permissions();
    return name.find('.') == std::string::npos && (perms & fs::perms::owner_exec) != fs::perms::none;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Removes a folder with everything in it. A program ending at the same moment may still remove its
// own folder inside it (the desktop service's) or write its last file; one pass then stops at the
// entry that went away, so the walk is tried again.
bool removeTree(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (!fs::exists(fs::symlink_status(path, ec)))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

} // namespace

std::string ownerLine(long pid) {
    // The 22nd field of the process's stat, its start; the name before it may hold blanks.
    const std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string start;
    for (int field = 3; field <= 22; ++field)
        if (!(fields >> start))
            return {};
    const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
    return std::to_string(pid) + " " + start + " " + boot;
}

std::vector<std::string> removeAbandonedFolders(const std::string& folder) {
    std::vector<std::string> removed;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string path = e.path().string();
        struct stat st {};
        if (e.path().filename().string().rfind(kPrefix, 0) != 0 || ::lstat(path.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // A folder naming no process is left alone: kept on purpose, or of an older demo.
        const std::string owner = firstLine(path + "/owner");
        std::istringstream fields(owner);
        long pid = 0;
        if (!(fields >> pid) || pid <= 0 || owner == ownerLine(pid))
            continue;
        if (removeTree(path))
            removed.push_back(path);
    }
    return removed;
}

DemoFolder::~DemoFolder() {
    if (m_path.empty() || m_keep)
        return;
    removeTree(m_path);
}

bool DemoFolder::filterLog() const {
    // What the browser engine and Qt say on every start in a container or without a GPU.
    static const char* const kHarmless[] = {
        "XDG_RUNTIME_DIR",
        "QStandardPaths: ",
        "Sandboxing disabled by user",
        "GL Type",
        "graphics backend",
        "Skia Graphite",
        "This plugin does not support",
        "Fontconfig",
        "dbus",
        "ERROR:gpu",
        "ERROR:viz",
        "ERROR:command_buffer",
        "ERROR:gl_",
        "WARNING:viz",
        "Compositor returned null texture",
        "WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation failed",
        // The web engine's report of its context, when its info category is on.
        "qt.webenginecontext",
        "Surface ",
        "QSG RHI Backend",
        "Using Supported QSG Backend",
        "Using Software Dynamic GL",
        "Using Multithreaded OpenGL",
        "Init Parameters:",
        "  *  ",
    };
    std::ifstream in(logPath());
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        bool harmless = line.empty();
        for (const char* h : kHarmless)
            harmless = harmless || line.find(h) != std::string::npos;
        if (!harmless)
            kept += line + "\n";
    }
    in.close();
    std::ofstream(logPath(), std::ios::trunc) << kept;
    return !kept.empty();
}

void DemoFolder::keep() {
    m_keep = true;
    if (!m_path.empty())
        ::unlink(ownerPath().c_str());
}

std::string DemoFolder::linkPrograms(const std::string& programFolder) const {
    std::error_code ec;
    const fs::path programs = fs::absolute(programFolder, ec);
    for (const char* name : kSuitePrograms) {
        if (!fs::exists(programs / name))
            continue;
        fs::create_symlink(programs / name, this->programFolder() + "/" + name, ec);
        if (ec)
            return "cannot link " + (programs / name).string() + ": " + ec.message();
    }
    return {};
}

std::string DemoFolder::make(const std::string& programFolder, const std::string& database) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    removeAbandonedFolders(temp.string());
    std::string pattern = (temp / (std::string(kPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return "cannot make a temporary folder";
    m_path = pattern;
    if (!(std::ofstream(ownerPath()) << ownerLine(::getpid()) << '\n'))
        return "cannot write " + ownerPath() + ": " + std::strerror(errno);
    fs::create_directories(this->programFolder(), ec);
    fs::create_directories(root(), ec);
    if (::mkdir(runtimeFolder().c_str(), 0700) != 0)
        return "cannot make " + runtimeFolder() + ": " + std::strerror(errno);
    for (const auto& e : fs::directory_iterator(programFolder, ec)) {
        const auto name = e.path().filename().string();
        if (isProgram(e) || name == "answer.dll" || name == "answer.sample.dll")
            continue;
        if (e.is_directory() && (name == "CMakeFiles" || name.rfind("qzn-", 0) == 0))
            continue;
        fs::copy(e.path(), this->programFolder() + "/" + name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec)
            return "cannot copy " + e.path().string() + ": " + ec.message();
    }
    // A copy: the file given is never changed.
    fs::copy_file(database, this->database(), fs::copy_options::overwrite_existing, ec);
    if (ec)
        return "cannot copy the database " + database + ": " + ec.message();
    fs::permissions(this->database(), fs::perms::owner_read | fs::perms::owner_write, ec);
    return {};
}

} // namespace qzn::demo
