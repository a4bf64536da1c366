#include "config/file_reason.h"

#include <cerrno>
#include <cstring>

#include "platform/files/files.h"

namespace FileReason {

std::string Text(std::string_view error) {
  const int err = stx::files::ErrorNumber(error);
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
    default:
      break;
  }
  const std::string_view system = err != 0 ? std::string_view(std::strerror(err)) : error;
  return "Системная ошибка: " + std::string(system) + ".";
}

}  // namespace FileReason
