#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

// Retries a system call that a signal interrupted.
template <class Call> auto Retry(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

void SetError(std::string* error, int code) {
    if (error != nullptr)
        *error = std::strerror(code);
}

// The folder part of a path with its trailing "/" ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with any trailing "/" removed ("/" itself stays), so that opening
// it with O_NOFOLLOW really refuses a link at its end.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Follows links at the end of Path to the entry they finally name, which
// need not exist yet. False (errno set) on a loop or an unreadable link.
bool FinalTarget(std::string path, std::string& target) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = path;
            return true;
        }
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return false;
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + link;
    }
    errno = ELOOP;
    return false;
}

std::string IncludeSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool IsDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id in Name when it is "<file>.tmp<pid>_<n>" of the file named
// File (of any file when File is empty); 0 when it is not such a name.
long TemporaryOwner(std::string_view name, const std::string& file) {
    const std::size_t tmp = file.empty() ? name.rfind(".tmp") : file.size();
    if (tmp == std::string_view::npos || tmp == 0 || !name.starts_with(file) ||
        name.substr(tmp, 4) != ".tmp")
        return 0;
    const std::string_view rest = name.substr(tmp + 4);
    const std::size_t underscore = rest.find('_');
    if (underscore == std::string_view::npos || underscore > 9 ||
        !IsDigits(rest.substr(0, underscore)) || !IsDigits(rest.substr(underscore + 1)))
        return 0;
    return std::stol(std::string(rest.substr(0, underscore)));
}

// Whether the save that made a temporary file of process Pid is over: the
// process is gone, or it is this one (whose own saves never overlap). A
// temporary file of another running process is its save in progress.
bool SaveOver(long pid) {
    if (pid == static_cast<long>(::getpid()))
        return true;
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporary files that killed saves of File (of any file when
// File is empty) left in Folder.
void RemoveStaleTemporaries(const std::string& folder, const std::string& file) {
    std::vector<std::string> names;
    const std::string where = folder.empty() ? "." : folder;
    if (!ListFolder(where, names))
        return;
    for (const std::string& name : names) {
        const long pid = TemporaryOwner(name, file);
        if (pid == 0 || !SaveOver(pid))
            continue;
        struct stat st {};
        const std::string path = IncludeSlash(where) + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
    }
}

// A write beyond the file-size limit (RLIMIT_FSIZE) then fails with EFBIG
// instead of ending the process with SIGXFSZ.
void IgnoreFileSizeSignal() {
    static const bool done = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        ::sigemptyset(&action.sa_mask);
        return ::sigaction(SIGXFSZ, &action, nullptr) == 0;
    }();
    (void)done;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = Retry([&] { return ::write(fd, data.data(), data.size()); });
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Creates the temporary file beside Target with the replaced file's
// permissions and owner (or the usual ones for a new file).
int CreateTemporary(const std::string& target, std::string& temp) {
    // The map notes are written on a thread of their own, beside the main
    // thread's writes.
    static std::atomic<unsigned> counter = 0;
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 2; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        const int fd = Retry([&] {
            return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        });
        if (fd >= 0) {
            if (replacing) {
                // The owner first: changing it clears set-id bits that fchmod restores.
                (void)::fchown(fd, old.st_uid, old.st_gid);
                (void)::fchmod(fd, old.st_mode & 07777);
            }
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        ::unlink(temp.c_str()); // a stale one of an earlier process with our id
    }
    return -1;
}

// Makes a rename in Folder durable.
void SyncFolder(const std::string& folder) {
    const std::string name = folder.empty() ? "." : folder;
    const int fd = Retry([&] { return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// Clears the immutable and append-only flags and adds owner write permission.
void ClearProtection(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        (void)::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
}

// Deletes the entry Name of the folder open as DirFd that is not a folder:
// when that fails, its protection is cleared and it is deleted again.
void RemoveEntryAt(int dirFd, const std::string& name, const struct stat& st) {
    if (::unlinkat(dirFd, name.c_str(), 0) == 0 || !S_ISREG(st.st_mode))
        return;
    const int fd =
        Retry([&] { return ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return;
    ClearProtection(fd);
    ::close(fd);
    ::unlinkat(dirFd, name.c_str(), 0);
}

struct Entry {
    std::string name;
    struct stat st;
};

// The entries of the folder open as DirFd, links not followed.
std::vector<Entry> EntriesAt(int dirFd) {
    std::vector<Entry> entries;
    const int copy = ::dup(dirFd);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0)
            ::close(copy);
        return entries;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        Entry entry{std::string(name), {}};
        if (name != "." && name != ".." &&
            ::fstatat(dirFd, item->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0)
            entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

void DeleteContentsAt(int dirFd, const std::function<bool(std::string_view)>& matches,
                      bool recursive) {
    const std::vector<Entry> entries = EntriesAt(dirFd);
    for (const Entry& entry : entries)
        if (!S_ISDIR(entry.st.st_mode) && matches(entry.name))
            RemoveEntryAt(dirFd, entry.name, entry.st);
    if (!recursive)
        return;
    for (const Entry& entry : entries) {
        if (!S_ISDIR(entry.st.st_mode))
            continue;
        // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
        const int fd = Retry([&] {
            return ::openat(dirFd, entry.name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
        if (fd < 0)
            continue;
        ClearProtection(fd);
        DeleteContentsAt(fd, matches, true);
        ::close(fd);
        ::unlinkat(dirFd, entry.name.c_str(), AT_REMOVEDIR); // failures are ignored
    }
}

} // namespace

bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsPlainFolder(const std::string& path) {
    const std::string plain = WithoutTrailingSlash(path);
    struct stat st {};
    return !plain.empty() && ::lstat(plain.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathEntryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool FolderWritable(const std::string& folder) {
    return !folder.empty() && IsFolder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::int64_t FileSizeOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileWriteTime(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

OutsideFile::OutsideFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        status_ = errno == ENOENT || errno == ENOTDIR || path.empty() ? OutsideStatus::Missing
                                                                      : OutsideStatus::Unreadable;
        return;
    }
    // A FIFO or a device is never opened: opening one can wait for a writer
    // or act on the device.
    if (!S_ISREG(st.st_mode)) {
        status_ = OutsideStatus::NotRegular;
        return;
    }
    // O_NONBLOCK: should the entry have been swapped for a FIFO since the
    // look above, the open still returns at once, and the check below
    // refuses it.
    const int fd =
        Retry([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        status_ = errno == ENOENT ? OutsideStatus::Missing : OutsideStatus::Unreadable;
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        status_ = OutsideStatus::NotRegular;
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::int64_t>(opened.st_size);
    status_ = OutsideStatus::Ok;
}

OutsideFile::~OutsideFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool OutsideFile::ReadAt(std::int64_t offset, std::size_t count, std::string& bytes) const {
    bytes.clear();
    if (fd_ < 0 || offset < 0)
        return false;
    // Never more than the file held when it was opened: a file that grows
    // meanwhile cannot make a read larger than the caller expects.
    if (offset >= size_)
        return true;
    count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - offset));
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = Retry([&] {
            return ::pread(fd_, bytes.data() + done, count - done,
                           static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        });
        if (n < 0) {
            bytes.clear();
            return false;
        }
        if (n == 0)
            break; // the file shrank since it was opened
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

OutsideStatus ReadOutsideFile(const std::string& path, std::int64_t maxSize,
                              std::string& contents) {
    contents.clear();
    const OutsideFile file(path);
    if (!file.isOpen())
        return file.status();
    if (file.size() > maxSize)
        return OutsideStatus::TooLarge;
    if (!file.ReadAt(0, static_cast<std::size_t>(file.size()), contents))
        return OutsideStatus::Unreadable;
    return OutsideStatus::Ok;
}

namespace {

// The folder part of Path with every link in it resolved and no trailing
// "/"; empty (errno set) when it cannot be resolved.
std::string ResolvedFolder(const std::string& path) {
    const std::string folder = FolderOf(path);
    char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string text(resolved);
    std::free(resolved);
    return text;
}

// Whether Folder is Home or lies below it (both resolved, without "/" at
// their ends).
bool InsideFolder(const std::string& folder, const std::string& home) {
    if (home == "/")
        return true;
    return folder == home ||
           (folder.size() > home.size() && folder.starts_with(home) && folder[home.size()] == '/');
}

// Where a link at Path leads, by their resolved folders. Target is the
// link's final target (Path itself when it is no link); There the resolved
// folder of Target. Unresolved (errno set) when the link cannot be followed.
enum class LinkPlace { NoLink, InsideFolder, OutsideFolder, Unresolved };
LinkPlace PlaceOfLink(const std::string& path, std::string& target, std::string& there) {
    if (!FinalTarget(path, target))
        return LinkPlace::Unresolved;
    if (target == path)
        return LinkPlace::NoLink;
    const std::string home = ResolvedFolder(path);
    there = ResolvedFolder(target);
    if (home.empty() || there.empty())
        return LinkPlace::Unresolved;
    return InsideFolder(there, home) ? LinkPlace::InsideFolder : LinkPlace::OutsideFolder;
}

// The file a write to Path replaces: Path itself when it is no link; for a
// link, its final target, named through its resolved folder, when that lies
// inside the resolved folder of Path. False, with the reason in Error, for
// a link that leads out of the folder or cannot be followed.
bool WriteTarget(const std::string& path, std::string& target, std::string* error) {
    std::string there;
    switch (PlaceOfLink(path, target, there)) {
    case LinkPlace::NoLink:
        return true;
    case LinkPlace::Unresolved:
        SetError(error, errno);
        return false;
    case LinkPlace::OutsideFolder:
        if (error != nullptr)
            *error = "it is a link to \"" + target + "\" outside its folder";
        return false;
    case LinkPlace::InsideFolder:
        break;
    }
    target = (there == "/" ? there : there + "/") + NameOf(target);
    return true;
}

// Replaces Path as ReplaceFile does, the temporary file's contents written
// by Write.
bool ReplaceFileWith(const std::string& path, const std::function<bool(int fd)>& write,
                     std::string* error) {
    IgnoreFileSizeSignal();
    std::string target;
    if (path.empty()) {
        SetError(error, ENOENT);
        return false;
    }
    if (!WriteTarget(path, target, error))
        return false;
    const std::string folder = FolderOf(target);
    RemoveStaleTemporaries(folder, NameOf(target));
    std::string temp;
    const int fd = CreateTemporary(target, temp);
    if (fd < 0) {
        SetError(error, errno);
        return false;
    }
    // The data must be on disk before the rename makes it the file.
    bool ok = write(fd) && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) {
        SyncFolder(folder);
        return true;
    }
    if (ok)
        code = errno;
    ::unlink(temp.c_str());
    SetError(error, code);
    return false;
}

} // namespace

bool LinkLeavesItsFolder(const std::string& path, std::string& target) {
    std::string there;
    return !path.empty() && PlaceOfLink(path, target, there) == LinkPlace::OutsideFolder;
}

bool ReplaceFile(const std::string& path, std::string_view data, std::string* error) {
    return ReplaceFileWith(
        path, [&](int fd) { return WriteAll(fd, data); }, error);
}

// Copied a piece at a time: a file of any size needs no more memory than
// one piece, and no more is copied than the file held when it was opened.
bool CopyFile(const OutsideFile& source, const std::string& dest, std::string* error) {
    if (!source.isOpen()) {
        SetError(error, EBADF);
        return false;
    }
    constexpr std::size_t piece = std::size_t{1} << 20;
    bool readFailed = false;
    const bool ok = ReplaceFileWith(
        dest,
        [&](int out) {
            std::string bytes;
            for (std::int64_t at = 0; at < source.size();
                 at += static_cast<std::int64_t>(bytes.size())) {
                if (!source.ReadAt(at, piece, bytes)) {
                    readFailed = true;
                    return false;
                }
                if (bytes.empty())
                    return true; // the file shrank since it was opened
                if (!WriteAll(out, bytes))
                    return false;
            }
            return true;
        },
        error);
    if (readFailed && error != nullptr)
        *error = "the file copied from cannot be read";
    return ok;
}

bool MakeFolders(const std::string& folder) {
    const std::string path = WithoutTrailingSlash(folder);
    if (path.empty() || IsFolder(path))
        return !path.empty();
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        MakeFolders(path.substr(0, slash));
    return (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) && IsFolder(path);
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return true;
}

namespace {

// Walks one folder; false once the walk is to end.
bool WalkInside(
    const std::string& folder,
    const std::function<WalkNext(const std::string&, const std::string&, EntryKind)>& visit) {
    std::vector<std::string> names;
    if (!ListFolder(folder, names))
        return true;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        const EntryKind kind = IsPlainFolder(path) ? EntryKind::Folder
                               : IsPlainFile(path) ? EntryKind::File
                                                   : EntryKind::Other;
        const WalkNext next = visit(folder, name, kind);
        if (next == WalkNext::Stop)
            return false;
        if (kind == EntryKind::Folder && next == WalkNext::Go && !WalkInside(path + "/", visit))
            return false;
    }
    return true;
}

} // namespace

void WalkFolder(
    const std::string& folder,
    const std::function<WalkNext(const std::string&, const std::string&, EntryKind)>& visit) {
    WalkInside(folder, visit);
}

bool RemoveFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool RenameEntry(const std::string& from, const std::string& to) {
    // link + unlink never replaces an existing To; where the file system has
    // no hard links, a rename after the check does the same outside a race.
    if (from.empty() || to.empty() || PathEntryExists(to))
        return false;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0)
                return true;
            ::unlink(to.c_str()); // From stays where it was
            return false;
        }
        if (errno == EEXIST)
            return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void DeleteFolderContents(const std::string& folder,
                          const std::function<bool(std::string_view)>& matches, bool recursive) {
    if (folder.empty())
        return;
    const std::string top = WithoutTrailingSlash(folder);
    const int fd =
        Retry([&] { return ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return; // missing, not a folder, or a link: left alone
    DeleteContentsAt(fd, matches, recursive);
    ::close(fd);
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
    if (!folder.empty())
        RemoveStaleTemporaries(folder, {});
}

bool RemoveEmptyFolder(const std::string& path) {
    const std::string plain = WithoutTrailingSlash(path);
    // rmdir never follows a link at the end of the path: it refuses one.
    return !plain.empty() && ::rmdir(plain.c_str()) == 0;
}

std::string ProgramFilePath() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

} // namespace tarvik::platform
