#pragma once
// Starting programs by the command lines the programs use (the original language's Shell):
//   a program path             the suite's own programs and the outside tools, from the program folder
//   "regsvr32  X.ocx -s"       registers a known control in the registry stand-in
//   "shutdown -s -f  -t 58"    goes to the power stand-in, which records and never powers off
//   "Explorer   http://..."    opens an http/https address with the desktop's opener
// Nothing ever waits for a started program. Every start is journaled; the backend decides
// whether anything really runs.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qzn::process {

enum class ShowMode { Hidden, Normal, MinimizedFocus, Maximized, NormalNoFocus, MinimizedNoFocus };

enum class CommandKind { Program, RegisterControl, Shutdown, OpenWeb };

struct ShutdownRequest {
    bool powerOff = false; // -s
    bool restart = false;  // -r
    bool logOff = false;   // -l
    bool abort = false;    // -a
    bool force = false;    // -f
    int seconds = 30;      // -t
};

struct Command {
    CommandKind kind = CommandKind::Program;
    std::string program;           // Program: native path of the executable
    std::vector<std::string> args; // Program: arguments after it
    std::string controlFile;       // RegisterControl: the file as written ("Lumo.ocx")
    bool silent = false;           // RegisterControl: -s
    bool unregister = false;       // RegisterControl: -u
    ShutdownRequest shutdown;      // Shutdown
    std::string url;               // OpenWeb
};

struct ParseResult {
    bool ok = false;
    Command command;
    std::string error;
};

// Reads a command line. Program paths: a path naming a ".exe" maps to the native executable
// without the suffix (`\qzn.exe` -> <program folder>/qzn); quoted paths keep their blanks.
ParseResult parseCommandLine(std::string_view commandLine);

struct StartResult {
    bool ok = false;
    std::string error;
    int pid = 0; // of a spawned program, 0 otherwise
};

// Shell(commandLine, mode): never waits. A missing program, an unknown or missing control,
// a bad shutdown switch or an address that is not http/https is a failure result.
StartResult shell(std::string_view commandLine, ShowMode mode);

struct JournalEntry {
    std::string commandLine;
    ShowMode mode = ShowMode::Normal;
    CommandKind kind = CommandKind::Program;
    bool ok = false;
    std::string detail; // what ran, or why not
};

// What actually starts programs and records power requests.
class Backend {
public:
    virtual ~Backend() = default;
    // argv[0] is the executable's native path. The show mode is handed to the program in the
    // environment variable QZN_SHOW_MODE.
    virtual StartResult spawn(const std::vector<std::string>& argv, ShowMode mode) = 0;
    virtual void power(const ShutdownRequest& request) = 0;
    virtual void journal(const JournalEntry& entry) = 0;
};

// Starts nothing; keeps the journal, the spawns asked for and the power requests.
class RecordingBackend : public Backend {
public:
    StartResult spawn(const std::vector<std::string>& argv, ShowMode mode) override;
    void power(const ShutdownRequest& request) override;
    void journal(const JournalEntry& entry) override;

    std::vector<JournalEntry> entries;
    std::vector<std::vector<std::string>> spawned;
    std::vector<ShowMode> spawnModes;
    std::vector<ShutdownRequest> powerRequests;
};

// The real backend: posix_spawn without a shell; power requests appended to powerLogFile();
// the journal to journalFile().
std::unique_ptr<Backend> makeRealBackend();

// The backend in use; the real one until a test sets another (nullptr: back to the real one).
Backend& backend();
void setBackend(Backend* backend);

// Files of the real backend, in the stand-in system folder.
std::string powerLogFile();
std::string journalFile();

// The native path of the library registered for a control's ProgID, empty when none.
std::string registeredControlPath(std::string_view progId);

// The name of a show mode as passed in QZN_SHOW_MODE ("hidden", "normal", "minimized", ...).
const char* showModeName(ShowMode mode);

} // namespace qzn::process
