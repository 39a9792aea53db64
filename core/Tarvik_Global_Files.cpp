// Files and folders: whole-file reads and safe replacement, existence and
// sizes, name lookups ignoring case, file lists, and opening documents. The
// system calls themselves live in platform/Files and platform/Shell.
#include "core/Tarvik_Global_Files.h"

#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "platform/Files.h"
#include "platform/Shell.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace tarvik {

// ---- Whole files --------------------------------------------------------

namespace {

// The first time this session that a file of the player's is read or
// written in a folder, the temporary files that killed saves left there are
// removed: otherwise they stay until each file is saved again.
void TidyFolderOnce(const std::string& path) {
    static std::set<std::string> tidied;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    if (tidied.insert(folder).second)
        platform::RemoveStaleTemporaryFiles(folder);
}

// Says once a session per file and reason why a file was not read or not
// written (Done: "read" or "written").
// Pictures are read on worker threads too: the lines logged are guarded.
void LogFileNot(const char* done, const std::string& path, const std::string& reason,
                bool saveLog = false) {
    static std::mutex guard;
    static std::set<std::string> logged;
    const std::string line = Format("File \"%s\" not %s: %s.", path, done, reason);
    bool first = false;
    {
        std::lock_guard lock(guard);
        first = logged.insert(line).second;
    }
    if (first)
        WriteLog(line, saveLog);
}

void LogRefusedFile(const std::string& path, const std::string& reason) {
    LogFileNot("read", path, reason);
}

std::string SizeLimitText(std::int64_t maxSize) {
    return Format("it is larger than %s bytes", FormatThousands(maxSize));
}

void LogOutsideStatus(platform::OutsideStatus status, const std::string& path,
                      std::int64_t maxSize) {
    switch (status) {
    case platform::OutsideStatus::NotRegular:
        LogRefusedFile(path, "it is not a regular file");
        break;
    case platform::OutsideStatus::TooLarge:
        LogRefusedFile(path, SizeLimitText(maxSize));
        break;
    case platform::OutsideStatus::Unreadable:
        LogRefusedFile(path, "it cannot be read");
        break;
    case platform::OutsideStatus::Ok:
    case platform::OutsideStatus::Missing:
        break;
    }
}

FileRead ReadWithin(const std::string& path, std::int64_t maxSize, std::string& contents) {
    const platform::OutsideStatus status = platform::ReadOutsideFile(path, maxSize, contents);
    LogOutsideStatus(status, path, maxSize);
    switch (status) {
    case platform::OutsideStatus::Ok:
        return FileRead::Read;
    case platform::OutsideStatus::Missing:
        return FileRead::Missing;
    default:
        return FileRead::Refused;
    }
}

} // namespace

void LogUnwrittenFile(const std::string& path, const std::string& reason, bool saveLog) {
    LogFileNot("written", path, reason, saveLog);
}

void LogWrongSizeFile(const std::string& path, std::int64_t size, std::int64_t wanted) {
    WriteLog(Format("File \"%s\" not read: it is %s bytes long, not %s.", path,
                    FormatThousands(size), FormatThousands(wanted)),
             false);
}

FileRead ReadFileWithin(const std::string& path, std::int64_t maxSize, std::string& contents) {
    TidyFolderOnce(path);
    return ReadWithin(path, maxSize, contents);
}

bool ReadFileBytes(const std::string& path, std::string& contents, std::int64_t maxSize) {
    return ReadFileWithin(path, maxSize, contents) == FileRead::Read;
}

bool ReadFileBytes(const std::string& path, Bytes& contents, std::int64_t maxSize) {
    std::string text;
    const bool ok = ReadFileBytes(path, text, maxSize);
    contents.assign(text.begin(), text.end());
    return ok;
}

bool LoadLines(const std::string& path, StringList& lines, std::int64_t maxSize) {
    std::string text;
    if (!ReadFileBytes(path, text, maxSize)) {
        lines.clear();
        return false;
    }
    lines = SplitLines(text);
    return true;
}

namespace {

// Says in the log why Path was not written when the write was refused for
// a link out of its folder (other failures are the callers' to tell).
void LogRefusedLink(const std::string& path) {
    std::string target;
    if (platform::LinkLeavesItsFolder(path, target))
        LogUnwrittenFile(path, "it is a link to \"" + target + "\" outside its folder");
}

} // namespace

bool WriteFileAtomic(const std::string& path, std::string_view data) {
    TidyFolderOnce(path);
    if (platform::ReplaceFile(path, data))
        return true;
    LogRefusedLink(path);
    return false;
}

void LogRefusedFileKept(const std::string& path) {
    LogUnwrittenFile(path, "it was refused when read, so it is kept as it stands");
}

namespace {

// The most places tried for a file set aside ("<file>.refused",
// "<file>.refused2" ...): a folder full of them keeps the file as it stands.
constexpr int SetAsideNames = 99;

} // namespace

bool SetAsideRefusedFile(const std::string& path) {
    for (int n = 1; n <= SetAsideNames; ++n) {
        const std::string aside = path + ".refused" + (n > 1 ? Format("%d", n) : std::string());
        if (platform::PathEntryExists(aside))
            continue;
        if (!platform::RenameEntry(path, aside))
            break;
        WriteLog(Format("File \"%s\" set aside as \"%s\"; a new one is written.", path, aside),
                 false);
        return true;
    }
    LogRefusedFileKept(path);
    return false;
}

bool WriteFileAtomic(const std::string& path, const Bytes& data) {
    return WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool SaveLines(const std::string& path, const StringList& lines) {
    return WriteFileAtomic(path, JoinLines(lines));
}

void SaveTextFile(const std::string& fileName, std::string_view text) {
    // A file error is reported in the log; nothing is thrown at the caller.
    if (!SaveLines(fileName, SplitLines(text))) {
        WriteLog(Format("Could not write \"%s\".", fileName), false);
    }
}

// ---- Files Tarvik does not own ------------------------------------------

namespace {

// Whether a declared picture size is within a limit.
bool PictureSizeAllowed(const QSize& size, const TPictureLimit& limit) {
    return size.width() <= limit.side && size.height() <= limit.side &&
           static_cast<std::int64_t>(size.width()) * size.height() <= limit.pixels;
}

// The size a picture of Size is decoded at to fit inside Fit.
QSize FittedSize(const QSize& size, const QSize& fit) {
    if (fit.isEmpty() || (size.width() <= fit.width() && size.height() <= fit.height()))
        return size;
    const float byWidth = static_cast<float>(fit.width()) / static_cast<float>(size.width());
    const float byHeight = static_cast<float>(fit.height()) / static_cast<float>(size.height());
    if (byWidth <= byHeight)
        return {fit.width(), std::max(1, static_cast<int>(size.height() * byWidth))};
    return {std::max(1, static_cast<int>(size.width() * byHeight)), fit.height()};
}

// The most scans a JPEG picture may be split into: well above what encoders
// write for any component set.
constexpr int JpegScanLimit = 64;

// The number of scans of a JPEG file: the start-of-scan markers a decoder
// meets walking its segments from the start of the picture to its end
// marker. Marker segments are stepped over by their lengths (a thumbnail
// inside one counts for nothing); within a scan's coded data a byte 0xFF is
// a marker only when no 0x00 (a stuffed byte) or restart number follows it.
// Counting stops at Limit + 1.
int JpegScanCount(const std::string& data, int limit) {
    const auto byte = [&data](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    const std::size_t size = data.size();
    int scans = 0;
    std::size_t i = 2; // after the start-of-image marker
    while (i + 1 < size && scans <= limit) {
        if (byte(i) != 0xFF) { // bytes between segments are skipped, as decoders do
            ++i;
            continue;
        }
        const unsigned char marker = byte(i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD9) // end of image
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2; // no length follows
            continue;
        }
        if (i + 3 >= size)
            break;
        // A length below 2 (its own bytes) skips just those, as decoders do.
        const std::size_t length = (std::size_t{byte(i + 2)} << 8) | byte(i + 3);
        i += 2 + std::max<std::size_t>(length, 2);
        if (marker != 0xDA)
            continue;
        ++scans;
        // The scan's coded data runs to the next marker that is no restart.
        while (i + 1 < size && !(byte(i) == 0xFF && byte(i + 1) != 0x00 && byte(i + 1) != 0xFF &&
                                 (byte(i + 1) < 0xD0 || byte(i + 1) > 0xD7)))
            ++i;
    }
    return scans;
}

// The most chunks a PNG picture may be handed to the decoder in, after the
// chunks it does not need are dropped: encoders split the picture data into
// chunks of 8 KiB or more, so a picture within the size limits needs far
// fewer; each chunk is a step of the decoder's own.
constexpr int PngChunkLimit = 4096;

bool IsPng(const std::string& data) {
    return data.starts_with("\x89PNG\r\n\x1A\n");
}

// Whether the decoder needs a chunk of this type to draw the picture: every
// critical chunk (the header, palette, picture data and end; an unknown one
// the decoder must refuse itself), and of the others those of a few fixed
// bytes that change how pixels look (transparency, gamma, colours, bits,
// background, pixel size). Text chunks (tEXt, zTXt, iTXt), colour profiles
// (iCCP) and every other chunk are dropped: the decoder inflates compressed
// ones while it reads the header, before any size is checked.
bool PngChunkNeeded(std::string_view type) {
    const bool critical = (static_cast<unsigned char>(type[0]) & 0x20) == 0;
    static const std::string_view shown[] = {"tRNS", "gAMA", "cHRM", "sRGB",
                                             "sBIT", "bKGD", "pHYs"};
    return critical || std::find(std::begin(shown), std::end(shown), type) != std::end(shown);
}

// Walks the chunks of a PNG file and keeps in Data, in their order and each
// with its own sum, only those the decoder needs, up to the end chunk. A
// chunk whose length runs past the end of the file ends the walk there (the
// decoder meets a file cut short, as it would have). False when more than
// PngChunkLimit chunks are kept (Data is then of no use).
bool KeepPngPictureChunks(std::string& data) {
    constexpr std::size_t signature = 8, frame = 12; // length, type; sum
    std::size_t read = signature, write = signature;
    int kept = 0;
    while (read + frame <= data.size()) {
        const auto byte = [&data, read](std::size_t i) {
            return std::uint32_t{static_cast<unsigned char>(data[read + i])};
        };
        const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (length > data.size() - read - frame)
            break;
        const std::size_t chunk = frame + length;
        const std::string_view type(data.data() + read + 4, 4);
        const bool end = type == "IEND";
        if (PngChunkNeeded(type)) {
            if (++kept > PngChunkLimit)
                return false;
            if (write != read)
                std::memmove(data.data() + write, data.data() + read, chunk);
            write += chunk;
        }
        read += chunk;
        if (end)
            break;
    }
    data.resize(write);
    return true;
}

} // namespace

bool OutsideFileOpen(const platform::OutsideFile& file, const std::string& path) {
    LogOutsideStatus(file.status(), path, 0);
    return file.isOpen();
}

void LogFileTooLarge(const std::string& path, std::int64_t maxSize) {
    LogOutsideStatus(platform::OutsideStatus::TooLarge, path, maxSize);
}

bool ReadOutsideBytes(const std::string& path, std::int64_t maxSize, std::string& contents) {
    return ReadWithin(path, maxSize, contents) == FileRead::Read;
}

bool ReadOutsideBytes(const std::string& path, std::int64_t maxSize, Bytes& contents) {
    std::string text;
    const bool ok = ReadOutsideBytes(path, maxSize, text);
    contents.assign(text.begin(), text.end());
    return ok;
}

bool LoadOutsideLines(const std::string& path, StringList& lines) {
    std::string text;
    if (!ReadOutsideBytes(path, OutsideTextLimit, text)) {
        lines.clear();
        return false;
    }
    lines = SplitLines(text);
    return true;
}

QImage ReadOutsidePicture(const std::string& path, const TPictureLimit& limit) {
    return ReadOutsidePicture(path, limit, QSize());
}

QImage ReadOutsidePicture(const std::string& path, const TPictureLimit& limit, const QSize& fit) {
    std::string data;
    if (!ReadOutsideBytes(path, limit.bytes, data))
        return {};
    if (IsPng(data) && !KeepPngPictureChunks(data)) {
        LogRefusedFile(path,
                       Format("its PNG picture is split into more than %d chunks", PngChunkLimit));
        return {};
    }
    // The allocation limit is one for the whole program, set once.
    static const bool limited = (QImageReader::setAllocationLimit(PictureMemoryLimitMiB), true);
    (void)limited;
    const QByteArray bytes =
        QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Format and declared size come from the file's header; nothing is
    // decoded yet. A picture that does not even say its size is no picture
    // Tarvik shows.
    const QByteArray format = reader.format();
    if (format != "bmp" && format != "png" && format != "jpeg") {
        LogRefusedFile(path, "it is no BMP, PNG or JPEG picture");
        return {};
    }
    const QSize declared = reader.size();
    if (!declared.isValid())
        return {};
    if (!PictureSizeAllowed(declared, limit)) {
        LogRefusedFile(path, Format("its picture of %d x %d pixels is larger than %d x %d "
                                    "pixels or %s pixels in all",
                                    declared.width(), declared.height(), limit.side, limit.side,
                                    FormatThousands(limit.pixels)));
        return {};
    }
    // A progressive JPEG picture is decoded scan by scan, each scan passing
    // over the whole picture: its work grows with the number of scans, not
    // with the file's size. Encoders write about ten scans for the three
    // colour components (six for grey, eighteen for four components); a
    // file of many more is made to hold the decoder and is not decoded.
    if (format == "jpeg") {
        const int scans = JpegScanCount(data, JpegScanLimit);
        if (scans > JpegScanLimit) {
            LogRefusedFile(
                path, Format("its JPEG picture is split into more than %d scans", JpegScanLimit));
            return {};
        }
    }
    const QSize shown = FittedSize(declared, fit);
    if (shown == declared)
        return reader.read();
    // Only a JPEG picture can be decoded smaller (its blocks are transformed
    // at a smaller size). Bitmaps and PNG pictures are decoded whole and cut
    // down by nearest pixel at once, before anything converts them: the PNG
    // decoder's own scaling smooths, which costs many times the decoding.
    if (format != "jpeg")
        return reader.read().scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    reader.setScaledSize(shown);
    return reader.read();
}

// ---- Pictures decoded away from the tick ----------------------------------

struct TPictureDecode::Job {
    std::mutex mutex;
    bool done = false;
    QImage picture;
};

namespace {

// What the decodes logged on their threads, for the main thread to log.
std::mutex DecodeMessagesGuard;
StringList DecodeMessages;

void LogDecodeMessages() {
    StringList messages;
    {
        std::lock_guard lock(DecodeMessagesGuard);
        messages.swap(DecodeMessages);
    }
    for (const std::string& message : messages)
        WriteLog(message, false);
}

// Each decode runs on a thread of its own, one decode at a time: a decode
// given up before its turn is never made.
std::mutex DecodeTurn;
// The decode threads still running, for the end of the session.
std::mutex RunningGuard;
std::condition_variable RunningChanged;
int RunningDecodes = 0;

} // namespace

void TPictureDecode::Start(const std::string& path, const TPictureLimit& limit, const QSize& fit,
                           std::function<void()> ended) {
    path_ = path;
    job_ = std::make_shared<Job>();
    wanted_ = std::make_shared<bool>(true);
    {
        std::lock_guard lock(RunningGuard);
        ++RunningDecodes;
    }
    std::thread([job = job_, wanted = std::weak_ptr<bool>(wanted_), path, limit, fit,
                 ended = std::move(ended)] {
        QImage picture;
        StringList messages;
        {
            std::lock_guard turn(DecodeTurn);
            if (!wanted.expired()) { // its owner still waits for it
                KeepLogMessagesIn(&messages);
                picture = ReadOutsidePicture(path, limit, fit);
                KeepLogMessagesIn(nullptr);
            }
        }
        {
            std::lock_guard lock(DecodeMessagesGuard);
            DecodeMessages.insert(DecodeMessages.end(), messages.begin(), messages.end());
        }
        {
            std::lock_guard lock(job->mutex);
            job->picture = std::move(picture);
            job->done = true;
        }
        // Told through the main thread's event loop; only a decode still
        // wanted there reaches its owner.
        if (ended && QCoreApplication::instance() != nullptr)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [wanted, ended] {
                    if (!wanted.expired())
                        ended();
                },
                Qt::QueuedConnection);
        std::lock_guard lock(RunningGuard);
        --RunningDecodes;
        RunningChanged.notify_all();
    }).detach();
}

void FinishPictureDecodes() {
    std::unique_lock lock(RunningGuard);
    RunningChanged.wait(lock, [] { return RunningDecodes == 0; });
}

void TPictureDecode::Forget() {
    job_.reset();
    wanted_.reset();
}

bool TPictureDecode::Pending() const {
    return job_ != nullptr;
}

bool TPictureDecode::Take(QImage& picture) {
    if (!job_)
        return false;
    {
        std::lock_guard lock(job_->mutex);
        if (!job_->done)
            return false;
        picture = std::move(job_->picture);
    }
    Forget();
    LogDecodeMessages();
    return true;
}

// ---- Files and folders --------------------------------------------------

bool FileExists(const std::string& path) {
    return platform::IsFile(path);
}

bool DirectoryExists(const std::string& path) {
    return platform::IsFolder(path);
}

std::int64_t FileSize(const std::string& path) {
    return platform::FileSizeOf(path);
}

std::int64_t FileAge(const std::string& path) {
    return platform::FileWriteTime(path);
}

bool DeleteFile(const std::string& path) {
    return platform::RemoveFile(path);
}

bool CopyFile(const std::string& source, const std::string& dest, std::int64_t maxSize) {
    const platform::OutsideFile file(source);
    if (!OutsideFileOpen(file, source))
        return false;
    if (file.size() > maxSize) {
        LogFileTooLarge(source, maxSize);
        return false;
    }
    TidyFolderOnce(dest);
    if (platform::CopyFile(file, dest))
        return true;
    LogRefusedLink(dest);
    return false;
}

bool ForceFolder(const std::string& folder) {
    return platform::MakeFolders(folder);
}

std::string ExtractFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string IncludeTrailingSlash(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    return out;
}

std::string ProgramFolder() {
    const std::string path = platform::ProgramFilePath();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

namespace {

// The name in Folder that equals Name ignoring ASCII case; empty when none.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name) {
    std::vector<std::string> names;
    platform::ListFolder(folder.empty() ? "." : folder, names);
    for (const std::string& entry : names) {
        if (SameText(entry, name)) {
            return entry;
        }
    }
    return {};
}

} // namespace

std::string FindPathIgnoringCase(const std::string& path) {
    if (path.empty() || platform::PathEntryExists(path)) {
        return path;
    }
    // Walk the parts; each one that is not there as written is looked up
    // among the names of its folder.
    std::string built = path[0] == '/' ? "/" : "";
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t slash = path.find('/', i);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string part = path.substr(i, end - i);
        if (!part.empty()) {
            std::string candidate = built + part;
            if (!platform::PathEntryExists(candidate)) {
                std::string found = FindNameIgnoringCase(built, part);
                if (found.empty()) {
                    return path;
                }
                candidate = built + found;
            }
            built = candidate;
            if (slash != std::string::npos) {
                built += '/';
            }
        }
        i = end + 1;
    }
    return built;
}

// ---- Masks and lists ----------------------------------------------------

bool MatchesMask(std::string_view name, std::string_view mask) {
    if (mask == "*.*") {
        return true;
    }
    std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    auto same = [](char a, char b) {
        return LowerCase(std::string_view(&a, 1)) == LowerCase(std::string_view(&b, 1));
    };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

std::string ListFiles(const std::string& mask) {
    const std::size_t slash = mask.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : mask.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
    std::vector<std::string> names;
    platform::ListFolder(folder, names);
    std::string out;
    for (const std::string& name : names) {
        if (MatchesMask(name, pattern)) {
            out += name;
            out += "\r\n";
        }
    }
    return out;
}

// ---- The shell ----------------------------------------------------------

void ShellOpen(const std::string& fileName, const std::string& parameters,
               const std::string& folder, int showCmd) {
    (void)showCmd; // detached programs have no show mode here
    // Scripts of our own are run; everything else goes to the desktop's opener.
    const std::string lower = LowerCase(fileName);
    const bool script = lower.size() > 3 && (lower.ends_with(".sh") || lower.ends_with(".bat"));
    if (script) {
        platform::RunScript(fileName, parameters, folder);
    } else {
        platform::OpenWithDesktop(fileName, folder);
    }
}

} // namespace tarvik
