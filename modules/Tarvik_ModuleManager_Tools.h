#pragma once
// The outside tools of the module catalogue: curl downloads, 7z unpacks.
// They run as programs with argument lists (never a shell), standard input
// closed, one process per step, each with a time limit; their end is seen
// through the process's signals while the event loop runs on.
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QProcess;

namespace tarvik {

// Limits of the outside tools. The deliverables keep the defaults; tests
// may lower them.
struct TModuleToolLimits {
    int connect_seconds = 30;                  // curl --connect-timeout
    int download_seconds = 1800;               // curl --max-time
    std::int64_t max_download_bytes = 1 << 30; // curl --max-filesize
    int extract_seconds = 600;                 // one 7z run
    int grace_seconds = 15;                    // beyond curl's own limit
    // The most one module may unpack to, inner archives included.
    std::int64_t max_unpacked_bytes = std::int64_t{256} << 20;
};
extern TModuleToolLimits ModuleToolLimits;

// One run of an outside tool: the program, found on PATH, with its
// arguments, in a working folder, with a time limit.
struct TToolResult {
    bool started = false; // false: the program is missing or could not start
    bool timed_out = false;
    int exit_code = -1; // -1 when it crashed or was killed
    std::string error;  // the last lines it wrote to its error output
    // A download that passed the most a file may take; it was stopped there.
    bool too_large = false;
};

class TModuleTool : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const TToolResult&)>;
    TModuleTool();
    ~TModuleTool() override;
    // Starts Program; Done is called once from the event loop when it has
    // ended, failed to start or was killed after TimeoutSeconds. False (and
    // Done called at once) when another run is still going on. With
    // MaxFileBytes above 0, no file the program writes can grow past it: the
    // write that would fails while the program runs.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder, int timeoutSeconds, Done done,
               std::int64_t maxFileBytes = 0);
    bool Running() const;
    // Kills a running tool and waits for it; Done is not called.
    void Stop();

  private:
    void Finish(const TToolResult& result);
    QProcess* process_ = nullptr;
    QTimer timeout_;
    Done done_;
    bool timedOut_ = false;
};

// curl's arguments for downloading Url into the file Dest, within
// ModuleToolLimits.
std::vector<std::string> DownloadArguments(const std::string& url, const std::string& dest);
// 7z's arguments for unpacking Archive into Folder; an empty password makes
// an encrypted archive fail at once.
std::vector<std::string> ExtractArguments(const std::string& folder, const std::string& archive);
// What went wrong in a run of Program (curl or 7z) doing What, logged with
// the program's own last words; empty when the run succeeded.
std::string ToolFailure(const char* program, const TToolResult& result, const std::string& what);

} // namespace tarvik
