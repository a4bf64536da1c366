/*
 * Turns a system error number into a Russian sentence for the operator. Text extracts the number
 * from a file-layer message and hands it to TextOf, which looks it up in ReasonWords and falls
 * back to the system's own description.
 */
#include "config/file_reason.h"

#include <cerrno>
#include <cstring>

#include "platform/files/files.h"

namespace FileReason {

namespace {

// The program's words for a reason; empty where it has none.
std::string_view ReasonWords(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return "На диске нет свободного места.";
    case EROFS:
      return "Диск доступен только для чтения.";
    case EACCES:
    case EPERM:
      return "Нет доступа к файлу.";
    case ENOENT:
    case ENOTDIR:
      return "Папка файла не найдена.";
    case EIO:
      return "Ошибка ввода-вывода диска.";
    case EFBIG:
      return "Файл слишком велик.";
    case EEXIST:
      return "Файл с таким именем уже существует.";
    case EISDIR:
      return "На месте файла находится папка.";
    default:
      // An empty result is the signal for TextOf to use the system's text.
      return {};
  }
}

}  // namespace

std::string Text(std::string_view error) {
  const int err = stx::files::ErrorNumber(error);
  // Zero means no number was obtained, so the whole message, path included, is quoted instead.
  if (err != 0) return TextOf(err);
  return "Системная ошибка: " + std::string(error) + ".";
}

std::string TextOf(int err) {
  if (const std::string_view words = ReasonWords(err); !words.empty()) return std::string(words);
  return "Системная ошибка: " + std::string(std::strerror(err)) + ".";
}

}  // namespace FileReason
