#pragma once
// The kernel's limit on the size of the files this process writes, lowered for the life of the object: a write that
// would pass it stops part-way with an error, as on a disk that fills up. The signal such a write raises is ignored
// meanwhile. Shared by the tests of the file layer and of the files written through it.
#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved_;
    small.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // Whether the limit took effect.
  bool Set() const { return set_; }

 private:
  struct rlimit saved_ {};
  sighandler_t handler_ = SIG_DFL;
  bool set_ = false;
};
