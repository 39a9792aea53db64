#include "tests/support/TarvikProcess.h"

#include "core/Tarvik_Global_Text.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarvik::test {

std::string BuiltDeliverable(const std::string& name) {
    return std::string(TARVIK_BUILD_DIR) + "/" + name;
}

std::string InstallDeliverable(const std::string& name, const std::string& programFolder) {
    const fs::path target = fs::path(programFolder) / name;
    fs::create_directories(target.parent_path());
    // A program left there by an earlier run (a kept demo folder) is replaced:
    // linking over it fails, and copying onto a link of the same file is
    // refused as copying a file onto itself.
    std::error_code error;
    fs::remove(target, error);
    fs::create_hard_link(BuiltDeliverable(name), target, error);
    if (error)
        fs::copy_file(BuiltDeliverable(name), target, fs::copy_options::overwrite_existing);
    return target.string();
}

ProcessResult RunProgram(const std::string& program, const StringList& arguments,
                         const StringList& environment, int timeoutMs,
                         const std::string& workingFolder) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The full build plays music: a silent output device of SDL's own stands
    // in for a sound card.
    if (!env.contains("SDL_AUDIODRIVER"))
        env.insert("SDL_AUDIODRIVER", "dummy");
    for (const std::string& entry : environment) {
        const auto equals = entry.find('=');
        env.insert(QString::fromStdString(entry.substr(0, equals)),
                   QString::fromStdString(entry.substr(equals + 1)));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setWorkingDirectory(QString::fromStdString(
        workingFolder.empty() ? fs::path(program).parent_path().string() : workingFolder));
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromLocal8Bit(a.c_str());
    process.start(QString::fromStdString(program), args);
    ProcessResult result;
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(5000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.errors = process.readAllStandardError().toStdString();
    result.output = process.readAllStandardOutput().toStdString() + result.errors;
    return result;
}

StringList AsUser(const std::string& user) {
    const passwd* entry = getpwnam(user.c_str());
    const std::string group = entry != nullptr ? std::to_string(entry->pw_gid) : user;
    return {"setpriv", "--reuid=" + user, "--regid=" + group, "--init-groups", "--"};
}

bool IsRoot() {
    return getuid() == 0;
}

// "YYYY-MM-DD  HH:MM:SS", five blanks, then a message on one line. Read by
// hand: the library's regular expressions make the optimiser warn inside its
// own header.
bool IsLogLine(const std::string& line) {
    constexpr std::string_view Stamp = "0000-00-00  00:00:00     "; // 0 = any digit
    if (line.size() < Stamp.size())
        return false;
    for (std::size_t i = 0; i < Stamp.size(); ++i) {
        const char c = line[i];
        if (Stamp[i] == '0' ? (c < '0' || c > '9') : c != Stamp[i])
            return false;
    }
    return line.find_first_of("\r\n", Stamp.size()) == std::string::npos;
}

StringList LogMessagesOf(const StringList& lines) {
    constexpr std::size_t StampLength = 25; // "YYYY-MM-DD  HH:MM:SS" and five blanks
    StringList messages;
    for (const std::string& line : lines)
        if (IsLogLine(line))
            messages.push_back(line.substr(StampLength));
    return messages;
}

StringList LogMessages(const std::string& logPath) {
    StringList lines;
    if (!LoadLines(logPath, lines))
        return {};
    return LogMessagesOf(lines);
}

} // namespace tarvik::test
