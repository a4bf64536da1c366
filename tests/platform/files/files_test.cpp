// Text files and folders on a real file system: lines and code page, atomic replacement, moving without
// overwriting, and the share modes of concurrent opens (also against another process's whole-file lock).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/text/codepage.h"
#include "tests/platform/files/file_size_limit.h"

namespace {

namespace fs = stx::files;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "stx_files_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string File(const std::string& name) const { return fs::JoinPath(dir, name); }
  int Entries() const {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
      (void)e;
      ++n;
    }
    return n;
  }
  std::string dir;
};

TEST_F(FilesTest, SplitLinesAtEveryKindOfLineEnd) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      {"\r\n", {""}},
      {"a\r\r\n", {"a", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {"\n\r\n\r", {"", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::SplitLines(c.text), c.lines) << "[" << c.text << "]";
}

TEST_F(FilesTest, CodePage1251TextWithCrLfRoundTrip) {
  const std::vector<std::string> lines = {"[PRMSETTINGS]", "MAINCAPTION=Стенд №1", "", "ёЁ"};
  const std::string bytes = fs::JoinLinesCrLf1251(lines);
  EXPECT_EQ(bytes, "[PRMSETTINGS]\r\nMAINCAPTION=\xD1\xF2\xE5\xED\xE4 \xB9\x31\r\n\r\n\xB8\xA8\r\n");
  ASSERT_TRUE(fs::WriteFileAtomic(File("t.txt"), bytes));
  auto text = fs::ReadText1251(File("t.txt"));
  ASSERT_TRUE(text);
  EXPECT_EQ(fs::SplitLines(*text), lines);
  std::string error;
  EXPECT_FALSE(fs::ReadText1251(File("missing.txt"), &error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

TEST_F(FilesTest, AtomicReplaceKeepsModeAndSurvivesFailure) {
  const std::string path = File("DevTab.cfg");
  ASSERT_TRUE(fs::WriteFileAtomic(path, "first"));
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(fs::WriteFileAtomic(path, "second"));
  EXPECT_EQ(fs::ReadFileBytes(path).value(), "second");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The disk refuses the new contents half-way (here the file-size limit): the old file stays whole.
  const std::string big(100000, 'x');
  std::string error;
  bool ok = true;
  {
    const FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Set());
    ok = fs::WriteFileAtomic(path, big, &error);
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(fs::ReadFileBytes(path).value(), "second");
  EXPECT_EQ(Entries(), 1) << "no temporary file is left";

  EXPECT_FALSE(fs::WriteFileAtomic(File("no/such/folder/x"), "y"));
  ASSERT_TRUE(fs::CreateFolder(File("sub")));
  EXPECT_FALSE(fs::WriteFileAtomic(File("sub"), "y")) << "a folder is not replaced";
}

// An append the disk stops part-way leaves the file at its old length, so that the next append starts where the
// last whole one ended: refused by the kernel (the file-size limit) and by a disk that fills up.
TEST_F(FilesTest, AnAppendThatStopsPartWayIsCutBack) {
  const std::string path = File("Protocol.txt");
  const std::string old(4000, 'a');
  ASSERT_TRUE(fs::WriteFileAtomic(path, old));
  fs::SharedFile file;
  ASSERT_TRUE(file.Open(path, fs::OpenMode::Append, fs::kShareRead));

  std::string error;
  bool ok = true;
  {
    const FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Set());
    ok = file.Write(std::string(1000, 'b'), &error);
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(fs::ReadFileBytes(path).value(), old);

  fs::LimitDiskSpace(10);
  error.clear();
  EXPECT_FALSE(file.Write(std::string(30, 'c'), &error));
  fs::LimitDiskSpace(std::nullopt);
  EXPECT_NE(error.find("No space left"), std::string::npos) << error;
  EXPECT_EQ(fs::ReadFileBytes(path).value(), old);

  ASSERT_TRUE(file.Write("d\r\n"));
  file.Close();
  EXPECT_EQ(fs::ReadFileBytes(path).value(), old + "d\r\n");
}

// A replacement in progress holds its temporary file; a process killed part-way lets it go, and the next cleaning
// removes it. Here another process plays the save that is killed.
TEST_F(FilesTest, AStaleTemporaryFileGoesOnlyOnceItsWriterIsGone) {
  const std::string path = File("DevTab.cfg");
  const std::string temp = path + ".00c0ffee.tmp";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fd, "half", 4) != 4) _exit(1);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);

  EXPECT_EQ(fs::RemoveStaleTemps(path), 0u);
  ASSERT_TRUE(fs::WriteFileAtomic(path, "saved"));
  EXPECT_TRUE(fs::FileExists(temp)) << "the writer still holds it";
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  ASSERT_TRUE(fs::WriteFileAtomic(path, "saved again"));
  EXPECT_FALSE(fs::FileExists(temp));
  EXPECT_EQ(Entries(), 1);
  EXPECT_EQ(fs::ReadFileBytes(path).value(), "saved again");
}

// A new file written whole or not at all: never over a file that stands there; a process killed in its write
// leaves nothing under its name, only a temporary of the file it is named after, which that file's cleaner takes.
TEST_F(FilesTest, ANewFileIsWrittenWholeOrNotAtAll) {
  const std::string settings = File("DevTab.cfg");
  const std::string copy = File("DevTab_20261216_120000.cfg");
  ASSERT_TRUE(fs::WriteFileAtomic(settings, "settings"));
  ASSERT_TRUE(fs::WriteFileAtomic(File("taken"), "old"));
  std::string error;
  EXPECT_EQ(fs::WriteNewFile(File("taken"), "new", settings, &error), fs::MoveResult::TargetExists);
  EXPECT_EQ(fs::ReadFileBytes(File("taken")).value(), "old");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fs::HookWrites([&](const std::string& path, std::string_view bytes) {
      if (path == copy && bytes == "kept") kill(getpid(), SIGKILL);
    });
    fs::WriteNewFile(copy, "kept", settings);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "killed in the write";
  EXPECT_FALSE(fs::FileExists(copy));
  EXPECT_EQ(Entries(), 3) << "the settings, the taken file and one temporary";
  EXPECT_EQ(fs::RemoveStaleTemps(settings), 1u);
  EXPECT_EQ(Entries(), 2);

  EXPECT_EQ(fs::WriteNewFile(copy, "kept", settings, &error), fs::MoveResult::Moved) << error;
  EXPECT_EQ(fs::ReadFileBytes(copy).value(), "kept");
  EXPECT_EQ(Entries(), 3);
}

TEST_F(FilesTest, FoldersAndMovesNeverOverwrite) {
  const std::string nested = File("a/b/c");
  EXPECT_FALSE(fs::FolderExists(nested));
  ASSERT_TRUE(fs::CreateFolder(nested));
  EXPECT_TRUE(fs::FolderExists(nested));
  EXPECT_TRUE(fs::CreateFolder(nested));
  ASSERT_TRUE(fs::WriteFileAtomic(File("f"), "x"));
  EXPECT_FALSE(fs::CreateFolder(File("f"))) << "a file stands there";

  ASSERT_TRUE(fs::WriteFileAtomic(File("src"), "new"));
  ASSERT_TRUE(fs::WriteFileAtomic(File("a/old"), "old"));
  EXPECT_EQ(fs::MoveFileNoReplace(File("src"), File("a/old")), fs::MoveResult::TargetExists);
  EXPECT_EQ(fs::ReadFileBytes(File("a/old")).value(), "old");
  EXPECT_EQ(fs::ReadFileBytes(File("src")).value(), "new");
  EXPECT_EQ(fs::MoveFileNoReplace(File("src"), File("a/new")), fs::MoveResult::Moved);
  EXPECT_FALSE(fs::FileExists(File("src")));
  EXPECT_EQ(fs::ReadFileBytes(File("a/new")).value(), "new");
  EXPECT_EQ(fs::MoveFileNoReplace(File("src"), File("a/other")), fs::MoveResult::SourceMissing);

  EXPECT_TRUE(fs::DeleteFile(File("a/new")));
  EXPECT_TRUE(fs::DeleteFile(File("a/new"))) << "already gone";
  EXPECT_EQ(fs::JoinPath("/x/", "/y"), "/x/y");
  EXPECT_FALSE(fs::ProgramFolder().empty());
}

TEST_F(FilesTest, ReadLineAcrossBlocksAndLineEnds) {
  // A CR as the last byte of a 64 KiB block with its LF in the next block is one line end.
  std::string text(65535, 'a');
  text += "\r\nsecond\rthird\n\nlast";
  ASSERT_TRUE(fs::WriteFileAtomic(File("big"), text));
  fs::SharedFile f;
  ASSERT_TRUE(f.Open(File("big"), fs::OpenMode::Read, fs::kShareReadWrite));
  std::vector<std::string> lines;
  std::string line;
  while (f.ReadLine(line)) lines.push_back(line);
  EXPECT_FALSE(f.Failed());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].size(), 65535u);
  EXPECT_EQ(lines[1], "second");
  EXPECT_EQ(lines[2], "third");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "last");
}

// Many lines at a time: each piece ends with an LF (the last may end without one), and the pieces put together are
// the file, whatever the block borders.
TEST_F(FilesTest, ReadLinesGivesWholeLinesThatMakeUpTheFile) {
  std::string text(65535, 'a');
  text += "\r\nsecond\rthird\n\n" + std::string(70000, 'b') + "\nlast";
  ASSERT_TRUE(fs::WriteFileAtomic(File("big"), text));
  fs::SharedFile f;
  ASSERT_TRUE(f.Open(File("big"), fs::OpenMode::Read, fs::kShareReadWrite));
  std::string line;
  ASSERT_TRUE(f.ReadLine(line));  // the two reads go on from each other
  EXPECT_EQ(line.size(), 65535u);
  std::string joined;
  std::string_view piece;
  int pieces = 0;
  while (f.ReadLines(piece)) {
    ASSERT_FALSE(piece.empty());
    joined += piece;
    ++pieces;
    if (joined.size() < text.size() - 65537) {
      EXPECT_EQ(piece.back(), '\n');
    }
  }
  EXPECT_FALSE(f.Failed());
  EXPECT_GE(pieces, 2);
  EXPECT_EQ(joined, text.substr(65537));
}

struct ShareCase {
  unsigned heldAccess, heldShare;
  fs::OpenMode mode;
  unsigned share;
  bool opens;
  const char* what;
};

TEST_F(FilesTest, ShareModesOfConcurrentOpens) {
  const std::string path = File("Protocol.txt");
  ASSERT_TRUE(fs::WriteFileAtomic(path, "x\r\n"));
  const ShareCase cases[] = {
      {fs::kWrite, fs::kShareRead, fs::OpenMode::Read, fs::kShareReadWrite, true, "reading beside an appender"},
      {fs::kWrite, fs::kShareRead, fs::OpenMode::Append, fs::kShareRead, false, "a second appender"},
      {fs::kRead, fs::kShareReadWrite, fs::OpenMode::Append, fs::kShareRead, true, "appending beside a reader"},
      {fs::kRead, fs::kShareRead, fs::OpenMode::Append, fs::kShareRead, false, "a reader that denies writers"},
      {fs::kRead | fs::kWrite, fs::kShareNone, fs::OpenMode::Read, fs::kShareReadWrite, false, "an exclusive holder"},
      {fs::kRead, fs::kShareReadWrite, fs::OpenMode::Read, fs::kShareNone, false, "denying readers while one reads"},
  };
  for (const auto& c : cases) {
    fs::SharedFile held;
    ASSERT_TRUE(held.Hold(path, c.heldAccess, c.heldShare)) << c.what;
    fs::SharedFile other;
    std::string error;
    EXPECT_EQ(other.Open(path, c.mode, c.share, &error), c.opens) << c.what;
    if (!c.opens) {
      EXPECT_TRUE(other.Locked()) << c.what << ": " << error;
    }
  }
  fs::SharedFile app;
  ASSERT_TRUE(app.Open(path, fs::OpenMode::Append, fs::kShareRead));
  ASSERT_TRUE(app.Write("y\r\n"));
  app.Close();
  EXPECT_EQ(fs::ReadFileBytes(path).value(), "x\r\ny\r\n");
  fs::SharedFile missing;
  EXPECT_FALSE(missing.Open(File("none"), fs::OpenMode::Read, fs::kShareReadWrite));
  EXPECT_FALSE(missing.Locked());
}

// Another process holding a whole-file write lock, as an office suite does for an open document.
TEST_F(FilesTest, AnotherProcessesWholeFileLockCountsAsLocked) {
  const std::string path = File("Protocol.txt");
  ASSERT_TRUE(fs::WriteFileAtomic(path, "x\r\n"));
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    char ok = (fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0) ? '1' : '0';
    (void)!write(toParent[1], &ok, 1);
    char c;
    (void)!read(toChild[0], &c, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(toParent[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  fs::SharedFile f;
  EXPECT_FALSE(f.Open(path, fs::OpenMode::Read, fs::kShareReadWrite));
  EXPECT_TRUE(f.Locked());
  (void)!write(toChild[1], "q", 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(f.Open(path, fs::OpenMode::Read, fs::kShareReadWrite)) << "free again once it is let go";
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

}  // namespace
