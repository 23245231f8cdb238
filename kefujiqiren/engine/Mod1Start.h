#pragma once
// The assistant's start-up: control registration, the single-instance test, the main window and
// the hidden settings dialog, the connection string, and the robot's memory loaded from the
// knowledge database. Also the copies between the settings record and the settings dialog.

#include "kefujiqiren/engine/KfHost.h"
#include "kefujiqiren/engine/ModVarkf.h"

#include <string>

namespace qzn::engine {

// The main window's identity, by which the assistant, the rating checker and the updater find it.
inline constexpr const char* kMainCaption = "青禾宝智能客服助手";
inline constexpr const char* kMainClass = "ThunderRT6FormDC";
// The title of every message box opened without one.
inline constexpr const char* kProgramTitle = "青禾宝智能客服人";
// The command that registers the chat display control (two blanks after the command).
inline constexpr const char* kRegisterCommand = "regsvr32  Lumo.ocx -s";

inline constexpr const char* kInitFailedPrefix = "初始化数据失败：";
inline constexpr const char* kSettingsBroken = "参数配置出现错误，数据库已损坏";

enum class StartResult {
    Running, // the program lives on in the message loop
    Ended,   // the program ends now (another instance runs, the data could not be loaded, or the
             // main window unloaded during the start-up wait)
};

// The program's entry point, in its order: registration, single instance, iniPath, the main
// window shown, the settings dialog loaded hidden, connString, a two-second wait that pumps,
// initData.
StartResult Main(StartupHost& host);

// Loads the random replies and the settings row into memory, clears the per-buyer table and
// fills TxtMyName and the settings dialog. On failure it shows the message box and ends the
// program through the host; the result is then false.
bool initData(StartupHost& host);

// What initData would show in its message box for the database of connString ("初始化数据失败："
// and the cause, or the broken-settings text); empty when the data loads, with the settings row
// in *settings. Only reads: the robot's memory is left alone.
std::string checkStartupData(const std::string& connString, RobotSettings* settings = nullptr);

// Copies the settings record and runState into the dialog's controls.
void showSettings(ControlAccess& dialog);
// Copies the dialog's controls into the settings record and runState, in the order of the
// controls; a value that is no 16-bit integer stops it there with false and its description in
// error, the fields before it already taken over.
bool readSettings(const ControlAccess& dialog, std::string* error = nullptr);

} // namespace qzn::engine
