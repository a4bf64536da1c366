#pragma once
// What the journal's load and its record line share: the reader of one line, which the load calls for each line of
// the file in its code page.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "config/prtclfun.h"

namespace PrtclFun::detail {

// Where the records of one load put their texts: large blocks that the records share (each keeps the block its
// texts stand in alive), so that a record costs no allocation of its own.
class TextBlocks {
 public:
  // Room for at least n bytes after the texts put so far.
  char* Room(std::size_t n) {
    if (mSize - mUsed < n) {
      mSize = std::max<std::size_t>(kBlock, n);
      mBlock.reset(new char[mSize]);
      mUsed = 0;
    }
    return mBlock.get() + mUsed;
  }
  // The n bytes written at Room's place become a record's: the block as that record holds it.
  [[gnu::always_inline]] std::shared_ptr<const char[]> Take(std::size_t n) {
    std::shared_ptr<const char[]> taken(mBlock, mBlock.get() + mUsed);
    mUsed += n;
    return taken;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::shared_ptr<char[]> mBlock;
  std::size_t mSize = 0, mUsed = 0;
};

// One record from a line into r (a fresh record); the line is code page 1251 (from the file, cp1251) or UTF-8.
// Splitting at "," works on both, and only the text parts are converted. True when the line reads as a record
// (RecordLineWhole; ended: whether a line end follows it); r holds what could be read either way. blocks: where
// the converted texts of a code page 1251 line go (without it, into a block of the record's own).
bool ParseInto(std::string_view line, ProtRecord& r, bool cp1251, bool ended, TextBlocks* blocks = nullptr);

}  // namespace PrtclFun::detail
