#include "app/RunLog.h"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/CommandLineArgs.h"
#include "platform/ChildProcess.h"
#include "platform/DebugOutput.h"
#include "platform/LogFile.h"
#include "utils/Log.h"
#include "utils/Text.h"

namespace {

std::string g_RunLogPath;

const char* GLibLevelName(GLogLevelFlags level) {
    if (level & G_LOG_LEVEL_ERROR) return "ERROR";
    if (level & G_LOG_LEVEL_CRITICAL) return "CRITICAL";
    if (level & G_LOG_LEVEL_WARNING) return "WARNING";
    if (level & G_LOG_LEVEL_MESSAGE) return "Message";
    if (level & G_LOG_LEVEL_INFO) return "INFO";
    return "DEBUG";
}

// GLib, GIO, libsoup and GTK report through g_log; their default writer
// prints on standard error, where a silent run keeps only its own sentence.
// Their messages become lines of the diagnostic log instead, with the same
// choice of what is shown (debug and info only with G_MESSAGES_DEBUG). An
// error still ends the process once its line is written.
GLogWriterOutput WriteGLibMessage(GLogLevelFlags level, const GLogField* fields, gsize count,
                                  gpointer) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
        const GLogField& f = fields[i];
        if (!f.value) continue;
        const char* text = static_cast<const char*>(f.value);
        std::string value =
            f.length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(f.length));
        if (std::strcmp(f.key, "GLIB_DOMAIN") == 0)
            domain = std::move(value);
        else if (std::strcmp(f.key, "MESSAGE") == 0)
            message = std::move(value);
    }
    if (g_log_writer_default_would_drop(level, domain.empty() ? nullptr : domain.c_str()))
        return G_LOG_WRITER_HANDLED;
    // One message, one line of the log.
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    const std::string where =
        domain.empty() ? GLibLevelName(level) : domain + "-" + GLibLevelName(level);
    const std::wstring line = Utils::FromUtf8(where + ": " + message);
    LOG(L"%s", line.c_str());
    return G_LOG_WRITER_HANDLED;
}

void RouteGLibMessagesToLog() {
    // GLib takes one writer per process.
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_writer_func(WriteGLibMessage, nullptr, nullptr); });
}

// The first line that would not fit already: a file that earlier runs
// filled up would silently take nothing of this run.
bool FileIsFull(uint64_t size) {
    return size + Platform::DebugOutputCapLine().size() >= kRunLogCapBytes;
}

}  // namespace

RunLogChoice ChooseRunLog(const std::vector<std::wstring>& arguments, const char* lumoraLog) {
    RunLogChoice choice;
    const CommandLineArgs cl(arguments);
    const std::wstring option = cl.GetString(L"-log");
    if (option == L"-") {
        choice.kind = RunLogChoice::Kind::StandardError;
    } else if (!option.empty()) {
        choice.kind = RunLogChoice::Kind::NamedFile;
        choice.path = Utils::ToAnsi(option);
    } else if (!cl.Has(L"-log") && lumoraLog && std::strcmp(lumoraLog, "stderr") == 0) {
        choice.kind = RunLogChoice::Kind::StandardError;
    }
    if (choice.kind == RunLogChoice::Kind::DefaultFile) choice.path = DefaultRunLogPath();
    return choice;
}

std::string DefaultRunLogPath() { return Platform::StateHome() + "/lumora/lumora-setup.log"; }

std::string PreviousRunLogPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
        dot == slash + 1)
        return path + ".1";
    return path.substr(0, dot) + ".1" + path.substr(dot);
}

void StartRunLog(const RunLogChoice& choice) {
    RouteGLibMessagesToLog();
    if (choice.kind == RunLogChoice::Kind::StandardError) {
        g_RunLogPath.clear();
        Platform::SendDebugOutputToStandardError();
        return;
    }
    Platform::OpenedLog log =
        choice.kind == RunLogChoice::Kind::DefaultFile
            ? Platform::OpenRunLogFile(choice.path, PreviousRunLogPath(choice.path))
            : Platform::OpenLogFileForAppend(choice.path);
    if (log.fd >= 0 && FileIsFull(log.size)) {
        Platform::CloseFd(log.fd);
        log.error = choice.path + " has reached its size limit of " +
                    std::to_string(kRunLogCapBytes >> 20) + " MiB";
    }
    if (log.fd < 0) {
        std::fprintf(stderr,
                     "lumora-setup: the log cannot be written (%s); it goes to standard error.\n",
                     log.error.c_str());
        g_RunLogPath.clear();
        Platform::SendDebugOutputToStandardError();
        return;
    }
    g_RunLogPath = choice.path;
    Platform::SendDebugOutputToFile(log.fd, kRunLogCapBytes, log.size);
}

const std::string& RunLogPath() { return g_RunLogPath; }
