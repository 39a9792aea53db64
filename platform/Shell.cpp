/*
 * Starts other programs detached through QProcess, without waiting for them: xdg-open for a path,
 * /bin/sh for a script, or a program run directly with its input from the null device. Each text
 * is converted from local 8-bit encoding and passed as its own list item.
 * LimitFileSizeOfThisProcess instead changes the calling process.
 */
#include "platform/Shell.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

namespace tarvik::platform {

namespace {

bool StartDetached(const QString& program, const QStringList& arguments,
                   const std::string& folder) {
    return QProcess::startDetached(program, arguments, QString::fromLocal8Bit(folder.c_str()));
}

} // namespace

bool OpenWithDesktop(const std::string& path, const std::string& folder) {
    return StartDetached(QStringLiteral("xdg-open"), {QString::fromLocal8Bit(path.c_str())},
                         folder);
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder, std::string* error) {
    QProcess process;
    process.setProgram(QString::fromLocal8Bit(program.c_str()));
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromLocal8Bit(argument.c_str());
    process.setArguments(list);
    process.setWorkingDirectory(QString::fromLocal8Bit(folder.c_str()));
    // Reading from the null device gives the started program end of file at once, so it never
    // reads this process's input.
    process.setStandardInputFile(QProcess::nullDevice());
    // The object's startDetached uses the program, arguments, folder and input set above;
    // errorString then gives the reason for a failure.
    if (process.startDetached())
        return true;
    if (error != nullptr)
        *error = process.errorString().toLocal8Bit().toStdString();
    return false;
}

bool RunScript(const std::string& script, const std::string& argument, const std::string& folder) {
    QStringList arguments{QString::fromLocal8Bit(script.c_str())};
    // An empty Argument adds nothing, so the script sees no $1 rather than an empty one.
    if (!argument.empty())
        arguments << QString::fromLocal8Bit(argument.c_str());
    return StartDetached(QStringLiteral("/bin/sh"), arguments, folder);
}

void LimitFileSizeOfThisProcess(std::int64_t maxBytes) {
    // Ignored, the signal makes the write fail with EFBIG; the ignored state
    // lasts across exec.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Set before the limit, so no write that passes the limit can meet the signal's default
    // action.
    sigaction(SIGXFSZ, &ignore, nullptr);
    // Soft and hard limits are both MaxBytes, so an unprivileged program cannot raise the limit
    // later.
    const rlimit limit{static_cast<rlim_t>(maxBytes), static_cast<rlim_t>(maxBytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace tarvik::platform
