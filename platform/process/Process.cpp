#include "platform/process/Process.h"

#include "platform/paths/Files.h"
#include "platform/paths/Paths.h"
#include "platform/profile/Registry.h"
#include "platform/text/Chars.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qzn::process {
namespace {

// Ties a control file name, as written on the regsvr32 line, to the ProgID it is registered under
// and to the library file resolved in the program folder.
struct KnownControl {
    const char* file;
    const char* progId;
    const char* library; // in the program folder
};

// The controls the suite registers with "regsvr32  X -s".
constexpr KnownControl kControls[] = {
    {"Lumo.ocx", "LUMO.LumoCtrl.1", "libLumo.so"},
    {"bkDLControl.ocx", "工程1.bkDLControl", "libbkDLControl.so"},
};

std::string classesKey(std::string_view progId) {
    return "Software\\Classes\\" + std::string(progId);
}

// Quotes toggle a quoted state and are dropped; blanks outside quotes separate. Runs of blanks
// produce no empty argument, but a pair of quotes does, because any is set: `a "b c" ""` gives
// ["a", "b c", ""].
std::vector<std::string> splitArgs(std::string_view line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any)
        out.push_back(cur);
    return out;
}

bool endsWithExe(std::string_view s) {
    // The size must exceed 4, so ".exe" alone is not a program name.
    return s.size() > 4 && text::textEquals(s.substr(s.size() - 4), ".exe");
}

bool isExecutableFile(const std::string& native) {
    struct stat st {};
    // Needs an existing regular file that this process may execute according to access(); folders
    // and non-executable files fail.
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
}

// The native executable of a Windows program path: "x.exe" is "x" here.
std::string executableOf(std::string_view path) {
    // The path without ".exe" wins unless it is not executable while the ".exe" one is:
    // "\\qzn.exe" maps to <program folder>/qzn in the usual case.
    std::string native = paths::toNative(path);
    if (endsWithExe(native)) {
        std::string bare = native.substr(0, native.size() - 4);
        if (isExecutableFile(bare) || !isExecutableFile(native))
            return bare;
    }
    return native;
}

// args[0] is the verb itself, so parsing starts at 1. Each switch is exactly two characters led by
// "-" or "/"; OR-ing 0x20 folds an ASCII upper-case letter, so "-S" equals "-s".
bool parseShutdown(const std::vector<std::string>& args, ParseResult& r) {
    ShutdownRequest& q = r.command.shutdown;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() != 2 || (a[0] != '-' && a[0] != '/')) {
            r.error = "unknown shutdown switch: " + a;
            return false;
        }
        switch (a[1] | 0x20) {
        case 's':
            q.powerOff = true;
            break;
        case 'r':
            q.restart = true;
            break;
        case 'l':
            q.logOff = true;
            break;
        case 'a':
            q.abort = true;
            break;
        case 'f':
            q.force = true;
            break;
        case 't': {
            char* end = nullptr;
            // The value must be the whole next argument as a decimal from 0 to 315360000; "-t 58"
            // sets 58 and consumes "58", while "-t 5x" fails because end points at 'x'.
            long v = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : -1;
            if (i + 1 >= args.size() || *end != '\0' || v < 0 || v > 315360000) {
                r.error = "shutdown -t needs a number of seconds";
                return false;
            }
            q.seconds = static_cast<int>(v);
            ++i;
            break;
        }
        default:
            r.error = "unknown shutdown switch: " + a;
            return false;
        }
    }
    // Exactly one action is needed: "-f -t 10" alone fails, as does "-s -r"; repeating "-s" still
    // counts once since the flags are booleans.
    if (int(q.powerOff) + int(q.restart) + int(q.logOff) + int(q.abort) != 1) {
        r.error = "shutdown needs exactly one of -s, -r, -l, -a";
        return false;
    }
    return true;
}

bool isWebAddress(std::string_view url) {
    std::string lower = text::lcase(url);
    std::size_t scheme = lower.rfind("http://", 0) == 0 ? 7 : lower.rfind("https://", 0) == 0 ? 8 : 0;
    if (scheme == 0 || url.size() == scheme)
        return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F || c == ' ')
            return false;
    return url[scheme] != '/';
}

// The second journal column; these names match the verbs of the command line.
const char* kindName(CommandKind kind) {
    switch (kind) {
    case CommandKind::Program:
        return "program";
    case CommandKind::RegisterControl:
        return "regsvr32";
    case CommandKind::Shutdown:
        return "shutdown";
    case CommandKind::OpenWeb:
        return "explorer";
    }
    return "?";
}

std::atomic<Backend*> g_backend{nullptr};

// Made on first use and kept for the life of the process; backend() returns it when no test
// backend is set.
Backend& realBackend() {
    static std::unique_ptr<Backend> real = makeRealBackend();
    return *real;
}

// The parent folder is created first; O_APPEND with a single write keeps each record whole when
// several programs append to the same log. The write result is not checked.
void appendLine(const std::string& file, const std::string& line) {
    paths::makeFolder(file.substr(0, file.rfind('/')));
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string l = line + "\n";
    [[maybe_unused]] ssize_t n =
        ::write(fd, l.data(), l.size()); // one write: lines of two programs never mix
    ::close(fd);
}

// Line breaks inside a field would split a journal record, so they become blanks.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

class RealBackend : public Backend {
public:
    StartResult spawn(const std::vector<std::string>& argv, ShowMode mode) override {
        StartResult r;
        std::vector<std::string> env;
        // The inherited environment is copied without any QZN_SHOW_MODE, then exactly one for this
        // mode is added, so the child never sees two.
        for (char** e = environ; e && *e; ++e)
            if (std::strncmp(*e, "QZN_SHOW_MODE=", 14) != 0)
                env.emplace_back(*e);
        env.push_back(std::string("QZN_SHOW_MODE=") + showModeName(mode));
        // The char pointers point into argv and env, which stay alive until posix_spawn has
        // returned.
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Its own session: the started program outlives the starter, as on the desktop.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        // A bare name such as "xdg-open" goes through posix_spawnp and the PATH search; anything
        // with a slash is spawned as that exact path.
        bool byName = argv[0].find('/') == std::string::npos;
        int rc = byName ? posix_spawnp(&pid, argv[0].c_str(), nullptr, &attr, args.data(), envp.data())
                        : posix_spawn(&pid, argv[0].c_str(), nullptr, &attr, args.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        // posix_spawn reports failure through its return value, which strerror turns into text.
        if (rc != 0) {
            r.error = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
            return r;
        }
        // Nobody waits for the program; a detached reaper keeps it from lingering as a zombie.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        r.ok = true;
        r.pid = pid;
        return r;
    }

    void power(const ShutdownRequest& q) override {
        // Abort wins over the other actions, then power-off, then restart; "-s -f -t 58" is logged
        // as "power-off force in 58 s", an abort just as "abort".
        std::string line = q.abort ? "abort" : q.powerOff ? "power-off" : q.restart ? "restart" : "log-off";
        if (!q.abort)
            line += std::string(q.force ? " force" : "") + " in " + std::to_string(q.seconds) + " s";
        appendLine(powerLogFile(), line);
    }

    void journal(const JournalEntry& e) override {
        // Five tab-separated fields: status, kind, show mode, command line and detail.
        appendLine(journalFile(), std::string(e.ok ? "ok" : "failed") + "\t" + kindName(e.kind) + "\t" +
                                      showModeName(e.mode) + "\t" + oneLine(e.commandLine) + "\t" +
                                      oneLine(e.detail));
    }
};

// On success the journal gets the caller's detail, on failure the result's error.
StartResult finish(std::string_view commandLine, ShowMode mode, CommandKind kind, StartResult r,
                   const std::string& detail) {
    backend().journal({std::string(commandLine), mode, kind, r.ok, r.ok ? detail : r.error});
    return r;
}

StartResult fail(std::string error) {
    StartResult r;
    r.error = std::move(error);
    return r;
}

} // namespace

// Any value outside the enum is named "normal".
const char* showModeName(ShowMode mode) {
    switch (mode) {
    case ShowMode::Hidden:
        return "hidden";
    case ShowMode::Normal:
        return "normal";
    case ShowMode::MinimizedFocus:
        return "minimized";
    case ShowMode::Maximized:
        return "maximized";
    case ShowMode::NormalNoFocus:
        return "normal-nofocus";
    case ShowMode::MinimizedNoFocus:
        return "minimized-nofocus";
    }
    return "normal";
}

// The verb is the first argument, lower-cased and stripped of ".exe", so "Regsvr32.EXE" and
// "regsvr32" are the same verb.
ParseResult parseCommandLine(std::string_view commandLine) {
    ParseResult r;
    std::string line = text::trim(commandLine);
    std::vector<std::string> args = splitArgs(line);
    if (args.empty()) {
        r.error = "empty command line";
        return r;
    }
    std::string verb = text::lcase(args[0]);
    if (endsWithExe(verb))
        verb.resize(verb.size() - 4);
    Command& c = r.command;
    if (verb == "regsvr32") {
        c.kind = CommandKind::RegisterControl;
        // "-s" and "-u" may come in any order; only the first non-switch argument is taken as the
        // control file, and a second one or any other switch is an error.
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            if ((a[0] == '-' || a[0] == '/') && a.size() == 2 && (a[1] | 0x20) == 's')
                c.silent = true;
            else if ((a[0] == '-' || a[0] == '/') && a.size() == 2 && (a[1] | 0x20) == 'u')
                c.unregister = true;
            else if (c.controlFile.empty() && a[0] != '-' && a[0] != '/')
                c.controlFile = a;
            else {
                r.error = "unknown regsvr32 argument: " + a;
                return r;
            }
        }
        if (c.controlFile.empty()) {
            r.error = "regsvr32 needs a control file";
            return r;
        }
        r.ok = true;
        return r;
    }
    if (verb == "shutdown") {
        c.kind = CommandKind::Shutdown;
        r.ok = parseShutdown(args, r);
        return r;
    }
    if (verb == "explorer") {
        c.kind = CommandKind::OpenWeb;
        std::size_t blank = line.find(' ');
        c.url = blank == std::string::npos ? std::string() : text::trim(line.substr(blank));
        if (!isWebAddress(c.url)) {
            r.error = "only http and https addresses are opened: " + c.url;
            return r;
        }
        r.ok = true;
        return r;
    }
    c.kind = CommandKind::Program;
    // A quoted program path was already unquoted and kept whole by splitArgs, so args[0] is the
    // whole path.
    if (line.front() == '"') {
        c.program = executableOf(args[0]);
        c.args.assign(args.begin() + 1, args.end());
        r.ok = true;
        return r;
    }
    // An unquoted path may hold blanks: the longest leading part that names a program wins.
    std::vector<std::size_t> ends{line.size()};
    // Cut points are tried longest first: the whole line, then each blank from the right. For
    // "C:\\Program Files\\x.exe -a" the cut before "-a" names the program and "-a" becomes its
    // argument.
    for (std::size_t p = line.rfind(' '); p != std::string::npos && p > 0; p = line.rfind(' ', p - 1))
        ends.push_back(p);
    for (std::size_t end : ends) {
        std::string candidate = executableOf(line.substr(0, end));
        if (isExecutableFile(candidate)) {
            c.program = candidate;
            c.args = splitArgs(line.substr(end));
            r.ok = true;
            return r;
        }
    }
    // When no cut names an executable, the whole line becomes the program with no arguments, and
    // shell then reports it as missing.
    c.program = executableOf(line);
    r.ok = true;
    return r;
}

StartResult shell(std::string_view commandLine, ShowMode mode) {
    ParseResult parsed = parseCommandLine(commandLine);
    const Command& c = parsed.command;
    if (!parsed.ok)
        return finish(commandLine, mode, c.kind, fail(parsed.error), {});
    switch (c.kind) {
    case CommandKind::Program: {
        if (!isExecutableFile(c.program))
            return finish(commandLine, mode, c.kind, fail("no such program: " + c.program), {});
        std::vector<std::string> argv{c.program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        return finish(commandLine, mode, c.kind, backend().spawn(argv, mode), c.program);
    }
    case CommandKind::RegisterControl: {
        // Only the file name is compared with the table, so any folder written before it is
        // ignored.
        std::string name = paths::fileNameOfPath(c.controlFile);
        const KnownControl* known = nullptr;
        for (const KnownControl& k : kControls)
            if (text::textEquals(name, k.file))
                known = &k;
        if (!known)
            return finish(commandLine, mode, c.kind, fail("unknown control: " + name), {});
        std::string key = classesKey(known->progId);
        StartResult r;
        // Unregistering removes the ProgID key and does not need the library to be present.
        if (c.unregister) {
            profile::deleteKey(profile::Hive::CurrentUser, key);
            r.ok = true;
            return finish(commandLine, mode, c.kind, r, std::string("unregistered ") + known->progId);
        }
        std::string library = paths::programFile(known->library);
        if (!paths::fileExists(library))
            return finish(commandLine, mode, c.kind, fail("control library missing: " + library), {});
        // Per-user registration, as for a user without administrator rights.
        r.ok = profile::setString(profile::Hive::CurrentUser, key, "", known->progId) &&
               profile::setString(profile::Hive::CurrentUser, key + "\\InprocServer32", "", library);
        if (!r.ok)
            r.error = "registry not writable";
        return finish(commandLine, mode, c.kind, r, std::string(known->progId) + " -> " + library);
    }
    case CommandKind::Shutdown: {
        // The power backend receives the parsed request unchanged; the real one only writes a log
        // line.
        backend().power(c.shutdown);
        StartResult r;
        r.ok = true;
        return finish(commandLine, mode, c.kind, r, "power stand-in");
    }
    case CommandKind::OpenWeb:
        // The address is one argument of the opener; no shell ever reads it.
        return finish(commandLine, mode, c.kind, backend().spawn({"xdg-open", c.url}, mode), c.url);
    }
    // Reached only for a kind outside the enum, and returned without a journal entry.
    return fail("unknown command");
}

// Records the request and reports success with pid 0, starting nothing.
StartResult RecordingBackend::spawn(const std::vector<std::string>& argv, ShowMode mode) {
    spawned.push_back(argv);
    spawnModes.push_back(mode);
    StartResult r;
    r.ok = true;
    return r;
}

void RecordingBackend::power(const ShutdownRequest& request) {
    powerRequests.push_back(request);
}

void RecordingBackend::journal(const JournalEntry& entry) {
    entries.push_back(entry);
}

std::unique_ptr<Backend> makeRealBackend() {
    return std::make_unique<RealBackend>();
}

Backend& backend() {
    // A null pointer means no test backend is set, so the real one is used.
    Backend* b = g_backend.load();
    return b ? *b : realBackend();
}

void setBackend(Backend* b) {
    // The backend is not owned here: it has to stay alive while it is set, and setBackend(nullptr)
    // restores the real one.
    g_backend = b;
}

std::string powerLogFile() {
    return paths::systemFolder() + "/power.log";
}

std::string journalFile() {
    return paths::systemFolder() + "/process.log";
}

std::string registeredControlPath(std::string_view progId) {
    // Looks in the current-user hive first, where shell registers, then under SOFTWARE\\Classes of
    // the local-machine hive.
    std::string key = classesKey(progId) + "\\InprocServer32";
    if (auto v = profile::readString(profile::Hive::CurrentUser, key, ""))
        return *v;
    if (auto v = profile::readString(profile::Hive::LocalMachine,
                                     "SOFTWARE\\Classes\\" + std::string(progId) + "\\InprocServer32", ""))
        return *v;
    return {};
}

} // namespace qzn::process
