#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/text/codepage.h"

namespace stx::files {

namespace {

// The two bytes that stand for the share modes (see files.h), far beyond any real end of file.
constexpr off_t kReadByte = static_cast<off_t>(LLONG_MAX - 2);
constexpr off_t kWriteByte = static_cast<off_t>(LLONG_MAX - 1);

void SetError(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
}

// Takes one lock byte: exclusive when denied to others, shared when used, none otherwise.
// Returns 0, or the errno of a refused lock.
int LockByte(int fd, off_t at, bool use, bool deny) {
  if (!use && !deny) return 0;
  struct flock fl {};
  fl.l_type = deny ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  return errno;
}

// The bytes the disk still takes under LimitDiskSpace; below 0 without a limit.
std::atomic<long long> diskSpaceLeft{-1};

// The error of RefuseWrites; 0 without one.
std::atomic<int> refusedWrites{0};

// The hook of HookWrites, and the lock that lets a write take it while a test changes it.
std::mutex hookLock;
std::function<void(const std::string&, std::string_view)> writeHook;

void CallWriteHook(const std::string& target, std::string_view bytes) {
  std::function<void(const std::string&, std::string_view)> hook;
  {
    const std::lock_guard<std::mutex> lock(hookLock);
    hook = writeHook;
  }
  if (hook) hook(target, bytes);
}

// target: the file the bytes are meant for, as the hook of HookWrites is told.
bool WriteAll(int fd, std::string_view bytes, std::string* error, const std::string& path,
              const std::string& target) {
  CallWriteHook(target, bytes);
  if (const int refused = refusedWrites.load(); refused != 0) {
    SetError(error, path, refused);
    return false;
  }
  while (!bytes.empty()) {
    std::size_t size = bytes.size();
    if (const long long left = diskSpaceLeft.load(); left >= 0) {
      if (left == 0) {
        SetError(error, path, ENOSPC);
        return false;
      }
      size = std::min(size, static_cast<std::size_t>(left));
      diskSpaceLeft -= static_cast<long long>(size);
    }
    ssize_t n = ::write(fd, bytes.data(), size);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, path, errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

std::string TempNameBeside(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08llx.tmp", static_cast<unsigned long long>(rng() & 0xFFFFFFFFull));
  return path + suffix;
}

// Whether name is one TempNameBeside gives for a file named base.
bool IsTempNameOf(std::string_view name, std::string_view base) {
  constexpr std::string_view kTmp = ".tmp";
  if (name.size() != base.size() + 1 + 8 + kTmp.size() || name.substr(0, base.size()) != base) return false;
  if (name[base.size()] != '.' || name.substr(name.size() - kTmp.size()) != kTmp) return false;
  for (const char c : name.substr(base.size() + 1, 8))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// ---- paths and folders ----

std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec).string();
  return exe.parent_path().string();
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (out.empty()) return std::string(name);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path, std::string* error) {
  if (FolderExists(path)) return true;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (FolderExists(path)) return true;
  if (error) *error = path + ": " + (ec ? ec.message() : std::string("not a folder"));
  return false;
}

bool DeleteFile(const std::string& path, std::string* error) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  SetError(error, path, errno);
  return false;
}

MoveResult MoveFileNoReplace(const std::string& from, const std::string& to, std::string* error) {
  if (!FileExists(from)) {
    if (error) *error = from + ": no such file";
    return MoveResult::SourceMissing;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    SyncFolder(FolderOf(to));
    return MoveResult::Moved;
  }
  int err = errno;
  if (err == EEXIST) {
    if (error) *error = to + ": file exists";
    return MoveResult::TargetExists;
  }
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the no-replace rename: a hard link fails on an existing target just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return MoveResult::Moved;
    }
    err = errno;
    if (err == EEXIST) {
      if (error) *error = to + ": file exists";
      return MoveResult::TargetExists;
    }
    if (err != EXDEV && err != EPERM) {
      SetError(error, to, err);
      return MoveResult::Failed;
    }
  } else if (err != EXDEV) {
    SetError(error, to, err);
    return MoveResult::Failed;
  }
  // Another file system: copy into a new file that must not exist yet, flush it, and only then drop the source.
  auto bytes = ReadFileBytes(from, error);
  if (!bytes) return MoveResult::Failed;
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    int e = errno;
    SetError(error, to, e);
    return e == EEXIST ? MoveResult::TargetExists : MoveResult::Failed;
  }
  bool ok = WriteAll(fd, *bytes, error, to, to) && ::fsync(fd) == 0;
  if (!ok && error && error->empty()) SetError(error, to, errno);
  ::close(fd);
  if (!ok) {
    ::unlink(to.c_str());
    return MoveResult::Failed;
  }
  ::unlink(from.c_str());
  return MoveResult::Moved;
}

// ---- whole files ----

std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, path, errno);
    return std::nullopt;
  }
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, path, errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<char> LastByte(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<char> last;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    char c = 0;
    ssize_t n;
    while ((n = ::pread(fd, &c, 1, st.st_size - 1)) < 0 && errno == EINTR) {}
    if (n == 1) last = c;
  }
  ::close(fd);
  return last;
}

namespace {

// The bytes written to a temporary named after tempOf, flushed, and moved to path: over what stands there
// (replace), or only where nothing does. The temporary is gone afterwards whatever happened.
MoveResult WriteThroughTemp(const std::string& path, std::string_view bytes, const std::string& tempOf, mode_t mode,
                            bool replace, std::string* error) {
  RemoveStaleTemps(tempOf);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = TempNameBeside(tempOf);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
    if (fd < 0) continue;
    // The lock tells a cleaner of stale files that this one is in use until it is renamed; it goes with the
    // process, so a save killed part-way leaves a file that the next one removes. A cleaner that took the file
    // between its creation and the lock has unlinked it: another name is tried.
    struct stat own {};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &own) != 0 || own.st_nlink == 0) {
      ::close(fd);
      fd = -1;
      errno = EEXIST;
    }
  }
  if (fd < 0) {
    SetError(error, temp, errno);
    return MoveResult::Failed;
  }
  MoveResult result = MoveResult::Moved;
  if (!WriteAll(fd, bytes, error, temp, path)) result = MoveResult::Failed;
  if (result == MoveResult::Moved && ::fsync(fd) != 0) {
    SetError(error, temp, errno);
    result = MoveResult::Failed;
  }
  // Renamed while still locked: the cleaner never sees a finished file under the temporary name.
  if (result == MoveResult::Moved && replace && ::rename(temp.c_str(), path.c_str()) != 0) {
    SetError(error, path, errno);
    result = MoveResult::Failed;
  }
  if (result == MoveResult::Moved && !replace) {
    // The move without replacing may copy across file systems, which a temporary beside path never needs.
    result = MoveFileNoReplace(temp, path, error);
  }
  if (result != MoveResult::Moved) ::unlink(temp.c_str());
  // The data were flushed before the rename: closing changes nothing on the disk.
  ::close(fd);
  if (result == MoveResult::Moved && replace) SyncFolder(FolderOf(path));
  return result;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (error) *error = path + ": is a folder";
      return false;
    }
    mode = st.st_mode & 07777;
  }
  return WriteThroughTemp(path, bytes, path, mode, true, error) == MoveResult::Moved;
}

MoveResult WriteNewFile(const std::string& path, std::string_view bytes, const std::string& tempOf,
                        std::string* error) {
  if (FileExists(path) || FolderExists(path)) {
    if (error) *error = path + ": file exists";
    return MoveResult::TargetExists;
  }
  return WriteThroughTemp(path, bytes, tempOf, 0644, false, error);
}

std::size_t RemoveStaleTemps(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return RemoveStaleTemps(FolderOf(path), [&base](std::string_view name) { return name == base; });
}

std::size_t RemoveStaleTemps(const std::string& folder, const std::function<bool(std::string_view name)>& named) {
  constexpr std::size_t kSuffix = 1 + 8 + 4;  // ".XXXXXXXX.tmp"
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> candidates;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.size() <= kSuffix) continue;
    const std::string_view base = name.substr(0, name.size() - kSuffix);
    if (IsTempNameOf(name, base) && named(base)) candidates.push_back(JoinPath(folder, name));
  }
  ::closedir(dir);
  std::size_t removed = 0;
  for (const std::string& temp : candidates) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Locked: a replacement is writing it. Unlocked: its writer is gone (or has not locked it yet, and then finds
    // it unlinked and takes another name).
    struct stat held {
    }, listed{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(temp.c_str(), &listed) == 0 && listed.st_ino == held.st_ino && listed.st_dev == held.st_dev &&
        ::unlink(temp.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

std::optional<std::string> ReadText1251(const std::string& path, std::string* error) {
  auto bytes = ReadFileBytes(path, error);
  if (!bytes) return std::nullopt;
  return Cp1251ToUtf8(*bytes);
}

std::string JoinLinesCrLf1251(const std::vector<std::string>& utf8Lines) {
  std::size_t size = 0;
  for (const auto& line : utf8Lines) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (const auto& line : utf8Lines) {
    AppendUtf8AsCodePage(out, CodePage::Cp1251, line);
    out += "\r\n";
  }
  return out;
}

std::vector<std::string_view> SplitLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  // The next CR and the next LF from `from` (text.size() for none), each looked for again only once passed: a
  // text of thousands of lines is split without looking at each byte here.
  auto next = [text](char c, std::size_t from) {
    if (from >= text.size()) return text.size();
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
  };
  std::size_t start = 0, cr = next('\r', 0), lf = next('\n', 0);
  while (start < text.size()) {
    const std::size_t i = std::min(cr, lf);
    if (i == text.size()) break;
    lines.push_back(text.substr(start, i - start));
    start = i + 1;
    if (i == cr && lf == i + 1) start = i + 2;  // CR LF ends one line
    if (cr < start) cr = next('\r', start);
    if (lf < start) lf = next('\n', start);
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
  const std::vector<std::string_view> views = SplitLineViews(text);
  return std::vector<std::string>(views.begin(), views.end());
}

// ---- opening with share modes ----

SharedFile::~SharedFile() { Close(); }

SharedFile::SharedFile(SharedFile&& other) noexcept { *this = std::move(other); }

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    locked_ = other.locked_;
    failed_ = other.failed_;
    eof_ = other.eof_;
    path_ = std::move(other.path_);
    buf_ = std::move(other.buf_);
    pos_ = other.pos_;
    other.fd_ = -1;
  }
  return *this;
}

void SharedFile::Close() {
  if (fd_ >= 0) ::close(fd_);  // the locks of the open file description go with it
  fd_ = -1;
  buf_.clear();
  pos_ = 0;
  eof_ = false;
  failed_ = false;
}

bool SharedFile::OpenFd(const std::string& path, int flags, unsigned access, unsigned share, std::string* error) {
  Close();
  locked_ = false;
  // An exclusive lock needs a descriptor open for writing: a read-only open that denies others is made read-write
  // when the file allows it (it never writes).
  const bool denies = (share & kShareReadWrite) != kShareReadWrite;
  if (const int refused = refusedWrites.load(); refused != 0 && (flags & O_ACCMODE) != O_RDONLY) {
    SetError(error, path, refused);
    return false;
  }
  int fd = -1;
  if (denies && (flags & O_ACCMODE) == O_RDONLY) fd = ::open(path.c_str(), (flags & ~O_ACCMODE) | O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetError(error, path, errno);
    return false;
  }
  int err = LockByte(fd, kReadByte, access & kRead, !(share & kShareRead));
  if (err == 0) err = LockByte(fd, kWriteByte, access & kWrite, !(share & kShareWrite));
  if (err != 0) {
    ::close(fd);
    locked_ = (err == EAGAIN || err == EACCES);
    if (error) *error = path + (locked_ ? ": in use by another program" : std::string(": ") + std::strerror(err));
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool SharedFile::Open(const std::string& path, OpenMode mode, unsigned share, std::string* error) {
  if (mode == OpenMode::Read) return OpenFd(path, O_RDONLY, kRead, share, error);
  return OpenFd(path, O_WRONLY | O_CREAT | O_APPEND, kWrite, share, error);
}

bool SharedFile::Hold(const std::string& path, unsigned access, unsigned share, std::string* error) {
  return OpenFd(path, O_RDWR | O_CREAT, access, share, error);
}

bool SharedFile::Fill() {
  if (eof_ || fd_ < 0) return false;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char tmp[65536];
  for (;;) {
    ssize_t n = ::read(fd_, tmp, sizeof tmp);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      eof_ = true;
      return false;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    buf_.append(tmp, static_cast<std::size_t>(n));
    return true;
  }
}

bool SharedFile::ReadLines(std::string_view& lines) {
  lines = {};
  if (fd_ < 0) return false;
  std::size_t off = 0;  // bytes after pos_ already known to hold no LF
  for (;;) {
    const char* d = buf_.data() + pos_;
    std::size_t n = buf_.size() - pos_;
    if (const void* lf = ::memrchr(d + off, '\n', n - off)) {
      const auto len = static_cast<std::size_t>(static_cast<const char*>(lf) - d) + 1;
      lines = std::string_view(d, len);
      pos_ += len;
      return true;
    }
    off = n;
    if (!Fill()) {
      d = buf_.data() + pos_;
      n = buf_.size() - pos_;
      if (n == 0) return false;
      lines = std::string_view(d, n);
      pos_ = buf_.size();
      return true;
    }
  }
}

bool SharedFile::ReadLine(std::string& line) {
  std::string_view view;
  const bool read = ReadLine(view);
  line.assign(view);
  return read;
}

bool SharedFile::ReadLine(std::string_view& line) {
  line = {};
  if (fd_ < 0) return false;
  std::size_t off = 0;  // bytes after pos_ already known to hold no line end
  for (;;) {
    const char* d = buf_.data() + pos_;
    std::size_t n = buf_.size() - pos_;
    std::size_t i = off;
    while (i < n && d[i] != '\n' && d[i] != '\r') ++i;
    if (i < n) {
      if (d[i] == '\r' && i + 1 == n && !eof_) {
        // A CR at the end of the block: whether an LF follows is in the next one.
        off = i;
        Fill();
        continue;
      }
      line = std::string_view(d, i);
      std::size_t advance = i + 1;
      if (d[i] == '\r' && i + 1 < n && d[i + 1] == '\n') ++advance;
      pos_ += advance;
      return true;
    }
    off = n;
    if (!Fill()) {
      d = buf_.data() + pos_;
      n = buf_.size() - pos_;
      if (n == 0) return false;
      line = std::string_view(d, n);
      pos_ = buf_.size();
      return true;
    }
  }
}

bool SharedFile::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "file not open";
    return false;
  }
  struct stat st {};
  const bool sized = ::fstat(fd_, &st) == 0;
  if (WriteAll(fd_, bytes, error, "file", path_)) return true;
  if (sized) {
    while (::ftruncate(fd_, st.st_size) != 0 && errno == EINTR) {}
  }
  return false;
}

int ErrorNumber(std::string_view error) {
  // The texts are the ones SetError wrote, in this process's language: matched whole, after the path's separator.
  for (int err = 1; err < 256; ++err) {
    const std::string text = std::string(": ") + std::strerror(err);
    if (error.ends_with(text)) return err;
  }
  return 0;
}

void LimitDiskSpace(std::optional<std::size_t> bytes) {
  diskSpaceLeft = bytes ? static_cast<long long>(std::min<std::size_t>(*bytes, LLONG_MAX)) : -1;
}

void RefuseWrites(std::optional<int> err) { refusedWrites = err.value_or(0); }

void HookWrites(std::function<void(const std::string& path, std::string_view bytes)> hook) {
  const std::lock_guard<std::mutex> lock(hookLock);
  writeHook = std::move(hook);
}

bool SharedFile::Sync(std::string* error) {
  if (fd_ < 0) return false;
  if (::fsync(fd_) == 0) return true;
  SetError(error, "file", errno);
  return false;
}

}  // namespace stx::files
