#pragma once
// Files and folders as the program uses them: its text files are code page 1251 on disk with CR LF line ends and
// UTF-8 in memory. Nothing here throws and nothing shows a box: failures come back as false / nullopt with the
// reason in the caller's error text (an English system text; callers report in their own words).
//
// Share modes. The program's files are opened as Windows opens them, with the access it needs and what it lets
// other programs do meanwhile (the journal is read while others may read and write it, and appended while others
// may only read it). POSIX has no share modes, so they are kept with open-file-description locks on two bytes far
// beyond any end of file: one stands for reading, one for writing. An open takes a shared lock on the byte of each
// access it uses and an exclusive lock on the byte of each access it denies, so two opens conflict exactly when
// one denies what the other uses. A program that locks the whole file with fcntl (office suites do) conflicts
// with every open here. Locks are advisory: a program that takes none is not stopped.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stx::files {

// ---- paths and folders ----

// The folder that holds the running program (no trailing separator).
std::string ProgramFolder();
// a / b with exactly one separator between them.
std::string JoinPath(std::string_view folder, std::string_view name);
bool FileExists(const std::string& path);    // a regular file (or a link to one)
bool FolderExists(const std::string& path);  // a directory
// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateFolder(const std::string& path, std::string* error = nullptr);
// Removes a file; true when it is gone afterwards (also when there was none).
bool DeleteFile(const std::string& path, std::string* error = nullptr);

enum class MoveResult { Moved, SourceMissing, TargetExists, Failed };
// Moves a file to a new path that must not exist yet; an existing target is never replaced (checked atomically
// where the file system allows it). Across file systems the file is copied and the source removed only after the
// copy is complete and flushed; the source survives any failure.
MoveResult MoveFileNoReplace(const std::string& from, const std::string& to, std::string* error = nullptr);

// ---- whole files ----

// The bytes of a file; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error = nullptr);
// The file's last byte, read without the rest of it; nullopt for an empty or missing file or a failed read.
std::optional<char> LastByte(const std::string& path);
// Replaces a file by new contents: written to a temporary file beside it (path + ".XXXXXXXX.tmp", eight hexadecimal
// digits), flushed, then renamed over it. The old file survives any failure, and no half-written file is ever seen
// under the path. The new file takes the old file's permissions (0644 for a new one, less the process umask). The
// temporary files of earlier replacements of the same path that never finished are removed first
// (RemoveStaleTemps).
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);
// Writes a file that must not exist yet, whole or not at all: the bytes go to a temporary file named as
// WriteFileAtomic names those of `tempOf` (beside it, in the same folder as path), flushed, then moved to path without
// replacing anything (MoveFileNoReplace). A process killed part-way leaves no piece under path, only a temporary that
// RemoveStaleTemps(tempOf) clears. TargetExists when path is taken (nothing written then), Failed with the reason in
// error.
MoveResult WriteNewFile(const std::string& path, std::string_view bytes, const std::string& tempOf,
                        std::string* error = nullptr);
// Removes the temporary files WriteFileAtomic left beside path when its process died part-way; one that a
// replacement still in progress (of this or another process) holds stays. The number removed.
std::size_t RemoveStaleTemps(const std::string& path);
// The same in folder for the temporaries of every file whose name `named` accepts (a family of files, such as the
// dated copies of one file, each under a name of its own).
std::size_t RemoveStaleTemps(const std::string& folder, const std::function<bool(std::string_view name)>& named);

// Code-page 1251 text files: UTF-8 in memory.
std::optional<std::string> ReadText1251(const std::string& path, std::string* error = nullptr);
// Each line converted to code page 1251 and ended by CR LF.
std::string JoinLinesCrLf1251(const std::vector<std::string>& utf8Lines);

// Splits a text at its line ends: CR LF, a lone LF or a lone CR each end a line. A last line without an end is a
// line; a final line end does not make an empty line after it.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines as SplitLines, as views into `text` (which must outlive them).
std::vector<std::string_view> SplitLineViews(std::string_view text);

// ---- opening with share modes ----

enum Access : unsigned { kRead = 1, kWrite = 2 };
// What other opens may do meanwhile.
enum Share : unsigned { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareReadWrite = 3 };

enum class OpenMode {
  Read,    // existing file, from its start
  Append,  // created when missing, writes go to the end
};

class SharedFile {
 public:
  SharedFile() = default;
  ~SharedFile();
  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // Opens path. Fails (false, error set) when the file cannot be opened or when another open's share mode
  // refuses this one (then Locked() is true).
  bool Open(const std::string& path, OpenMode mode, unsigned share, std::string* error = nullptr);
  // Holds the share locks of an open with the given access and share on an existing (or new) file without reading
  // or writing it: what another application holding the file looks like.
  bool Hold(const std::string& path, unsigned access, unsigned share, std::string* error = nullptr);
  bool IsOpen() const { return fd_ >= 0; }
  bool Locked() const { return locked_; }
  void Close();

  // Reads the next line (CR LF, LF or CR ends it; the end is not part of it) into line as raw bytes; false at the
  // end of the file or on a read error (Failed() tells which).
  bool ReadLine(std::string& line);
  // The same line as a view of the file's read buffer, without a copy: valid until the next read or Close.
  bool ReadLine(std::string_view& line);
  // The next lines of the file at once, as a view of the read buffer (valid until the next read or Close): up to and
  // with the last LF in the buffer, or the rest of the file at its end; false at the end of the file or on a read
  // error (Failed() tells which). Cut into lines as ReadLine cuts them, they are the lines ReadLine gives.
  bool ReadLines(std::string_view& lines);
  bool Failed() const { return failed_; }
  // Appends bytes; false on a write error. A write that stops part-way (a full disk) is cut back to the length the
  // file had before the call, so that no piece of it stays for the next append to run on from.
  bool Write(std::string_view bytes, std::string* error = nullptr);
  // Flushes written bytes to the disk.
  bool Sync(std::string* error = nullptr);

 private:
  bool OpenFd(const std::string& path, int flags, unsigned access, unsigned share, std::string* error);
  bool Fill();

  int fd_ = -1;
  std::string path_;  // what the writes are told to the hook of HookWrites as
  bool locked_ = false;
  bool failed_ = false;
  bool eof_ = false;
  std::string buf_;
  std::size_t pos_ = 0;
};

// ---- reasons ----

// The system's error number behind an error text of this layer ("<path>: <the system's text>"), so that a caller can
// tell the reason in its own words; 0 when the text names none (a file in use by another program, a folder where a
// file was expected).
int ErrorNumber(std::string_view error);

// ---- a disk that fills up (tests) ----

// From now on the writes of SharedFile::Write and WriteFileAtomic put at most `bytes` more bytes on the disk and
// then fail with "no space left on device", as on a disk that fills up part-way through a write; nullopt lifts the
// limit.
void LimitDiskSpace(std::optional<std::size_t> bytes);

// ---- a disk or a file that refuses writing (tests) ----

// From now on every open of a file for writing through SharedFile, and every write of SharedFile::Write,
// WriteFileAtomic and WriteNewFile, fails with the system's error err (EROFS, EACCES, EIO, ...), as on a disk mounted
// read-only, a file the user may not write or a failing disk, which a test run as the superuser cannot make for real;
// nullopt lifts it.
void RefuseWrites(std::optional<int> err);

// ---- a process ended in a write (tests) ----

// From now on hook is called before each write of SharedFile::Write, WriteFileAtomic and WriteNewFile puts bytes on
// the disk, with the path of the file the bytes are meant for (the replaced or new file, not its temporary) and the
// bytes of that write: a test ends its process there, or lands a signal there. An empty hook lifts it.
void HookWrites(std::function<void(const std::string& path, std::string_view bytes)> hook);

}  // namespace stx::files
