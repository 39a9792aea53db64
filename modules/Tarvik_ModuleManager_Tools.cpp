/*
 * Runs curl and 7z as child processes for the module catalogue and turns each run's end into one
 * TToolResult. Start finds the program on PATH, starts a QProcess with input and output on the
 * null device, and arms a single-shot timer. The process's finished or failed-to-start signal, or
 * the timer's kill followed by finished, leads to Finish, which clears process_ and calls the
 * stored callback once. Stop drops a run without calling back; ToolFailure turns a result into a
 * logged message.
 */
#include "modules/Tarvik_ModuleManager_Tools.h"

#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Global_Widgets.h"
#include "platform/Shell.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace tarvik {

TModuleToolLimits ModuleToolLimits;

namespace {

// The first line of CurL's or 7z's error output that says something.
std::string LastErrorLine(const std::string& text) {
    // Walks the lines from the end, so the result is the last non-blank line, trimmed and cut to
    // 200 characters.
    StringList lines = SplitLines(text);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string line = Trim(*it);
        if (!line.empty())
            return line.substr(0, 200);
    }
    return {};
}

std::string CurlFailure(int code) {
    switch (code) {
    // Curl's own exit codes; 22 only comes back because DownloadArguments passes --fail.
    case 6:
    case 7:
        return "the server could not be reached";
    case 22:
        return "the server answered with an error";
    case 28:
        return "the download took too long";
    case 63:
        return "the file is too large";
    default:
        return "the download failed";
    }
}

} // namespace

TModuleTool::TModuleTool() {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        // Null once Finish or Stop has let the process go, so a late tick kills nothing.
        if (process_ == nullptr)
            return;
        // Set before the kill so the finished handler reports timed_out with exit code -1.
        timedOut_ = true;
        process_->kill();
    });
}

TModuleTool::~TModuleTool() {
    Stop();
}

bool TModuleTool::Running() const {
    return process_ != nullptr;
}

bool TModuleTool::Start(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& folder, int timeoutSeconds, Done done,
                        std::int64_t maxFileBytes) {
    if (process_ != nullptr) {
        // Calls Done with started false, so ToolFailure reports the program as missing.
        done(TToolResult{});
        return false;
    }
    const QString path = QStandardPaths::findExecutable(Latin1Text(program));
    if (path.isEmpty()) {
        done(TToolResult{});
        return false;
    }
    done_ = std::move(done);
    timedOut_ = false;
    process_ = new QProcess(this);
    process_->setProgram(path);
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size()));
    process_->setArguments(list);
    process_->setWorkingDirectory(QString::fromLocal8Bit(folder.c_str()));
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    if (maxFileBytes > 0)
        process_->setChildProcessModifier(
            [maxFileBytes] { platform::LimitFileSizeOfThisProcess(maxFileBytes); });
    // The copy lets each handler ignore signals from a process that is no longer process_.
    QProcess* process = process_;
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus st) {
        if (process != process_)
            return;
        TToolResult result;
        result.started = true;
        result.timed_out = timedOut_;
        result.exit_code = st == QProcess::NormalExit && !timedOut_ ? code : -1;
        result.error = LastErrorLine(process->readAllStandardError().toStdString());
        Finish(result);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        // Only FailedToStart is taken here: a crash still emits finished, which reports it.
        if (process != process_ || e != QProcess::FailedToStart)
            return;
        Finish(TToolResult{});
    });
    // A timeout of zero or less becomes one second.
    timeout_.start(std::max(1, timeoutSeconds) * 1000);
    process_->start();
    return true;
}

void TModuleTool::Finish(const TToolResult& result) {
    timeout_.stop();
    // process_ is cleared before Done runs, so the callback may Start the next run; deleteLater
    // because this runs inside the process's own signal.
    QProcess* process = std::exchange(process_, nullptr);
    process->deleteLater();
    // Done is moved out first so a run started from inside it keeps its own done_.
    Done done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(result);
}

void TModuleTool::Stop() {
    timeout_.stop();
    QProcess* process = std::exchange(process_, nullptr);
    done_ = nullptr;
    if (process == nullptr)
        return;
    // Disconnecting first keeps the finished signal during waitForFinished from reaching Finish.
    process->disconnect(this);
    process->kill();
    process->waitForFinished(5000);
    delete process;
}

std::vector<std::string> DownloadArguments(const std::string& url, const std::string& dest) {
    const TModuleToolLimits& l = ModuleToolLimits;
    return {"-q",
            "--fail",
            "--silent",
            "--show-error",
            "--globoff",
            "--location",
            "--max-redirs",
            "5",
            "--proto",
            "=http,https",
            "--proto-redir",
            "=http,https",
            "--connect-timeout",
            std::to_string(l.connect_seconds),
            "--max-time",
            std::to_string(l.download_seconds),
            "--max-filesize",
            std::to_string(l.max_download_bytes),
            "-o",
            dest,
            url};
}

std::vector<std::string> ExtractArguments(const std::string& folder, const std::string& archive) {
    // -p with no text gives the empty password; "--" keeps an archive name starting with "-" from
    // being read as a switch.
    return {"x", "-y", "-p", "-bd", "-o" + folder, "--", archive};
}

std::string ToolFailure(const char* program, const TToolResult& result, const std::string& what) {
    std::string message;
    // A run that never started is reported before too_large, timed_out and the exit code are
    // looked at.
    if (!result.started)
        message = Format("Program \"%s\" is missing or can not be started!", program);
    else if (result.too_large)
        message = Format("%s failed: the file is too large (more than %s bytes).", what,
                         FormatThousands(ModuleToolLimits.max_download_bytes));
    else if (result.timed_out)
        message = Format("%s took too long and was stopped.", what);
    else if (result.exit_code == 0)
        return {};
    else if (std::string_view(program) == "curl")
        message = Format("%s failed: %s (curl exit code %d).", what, CurlFailure(result.exit_code),
                         result.exit_code);
    else
        message = Format("%s failed: the archive is broken or encrypted (7z exit code %d).", what,
                         result.exit_code);
    WriteLog(message, true);
    if (!result.error.empty())
        WriteLog(Format("%s said: %s", program, result.error), true);
    return message;
}

} // namespace tarvik
