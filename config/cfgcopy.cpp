// The copies of a settings file read only in part, kept beside it before anything is written over it.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "config/cfgfile_internal.h"
#include "platform/basic/datetime.h"
#include "platform/files/files.h"

namespace CfgSaveM {

namespace {

// The date and time appended to a kept copy's name: "_yyyymmdd_hhnnss".
std::string CopyStamp() {
  const stx::Date now = stx::Now();
  char buf[32];
  std::snprintf(buf, sizeof buf, "_%04d%02d%02d_%02d%02d%02d", stx::Year(now), stx::Month(now), stx::Day(now),
                stx::Hour(now), stx::Minute(now), stx::Second(now));
  return buf;
}

}  // namespace

bool IsCopyName(std::string_view name, std::string_view base) {
  const auto dot = base.find_last_of('.');
  const std::string_view stem = base.substr(0, dot), ext = dot == std::string_view::npos ? "" : base.substr(dot);
  if (name.size() < stem.size() + 16 + ext.size() || !name.starts_with(stem) || !name.ends_with(ext)) return false;
  const std::string_view stamp = name.substr(stem.size(), name.size() - stem.size() - ext.size());
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (stamp[0] != '_' || stamp[9] != '_' || !digits(stamp.substr(1, 8)) || !digits(stamp.substr(10, 6))) return false;
  return stamp.size() == 16 || (stamp[16] == '_' && digits(stamp.substr(17)));
}

bool KeepCopy(const std::string& path, std::string& copy, std::string& error) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? path.substr(0, dot) : path, ext = hasExt ? path.substr(dot) : "";
  const std::string stamped = stem + CopyStamp();
  copy = stamped + ext;
  const std::optional<std::string> bytes = stx::files::ReadFileBytes(path, &error);
  if (!bytes) return false;
  for (int n = 1; n < 100; ++n) {
    copy = stamped;
    if (n > 1) copy.append("_").append(std::to_string(n));
    copy += ext;
    // Written through a temporary of the settings file itself: one that a kill leaves is cleared by the next
    // start as the save's own are, and no name of a copy ever holds part of the file.
    const stx::files::MoveResult kept = stx::files::WriteNewFile(copy, *bytes, path, &error);
    if (kept == stx::files::MoveResult::TargetExists) continue;
    return kept == stx::files::MoveResult::Moved;
  }
  return false;
}

}  // namespace CfgSaveM
