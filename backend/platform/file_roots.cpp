#include "platform/file_roots.h"

#include "base/text.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

class FileAccessCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "velmora.file_access"; }
  std::string message(int code) const override {
    switch (static_cast<FileAccessError>(code)) {
      case FileAccessError::link:
        return "символическая ссылка, а не обычный файл или папка: лаунчер по ссылкам не ходит";
      case FileAccessError::outside:
        return "имя выходит за пределы своей папки";
      case FileAccessError::wrongType:
        return "не обычный файл или папка, как ожидалось (FIFO, устройство, папка вместо файла или файл вместо папки)";
      case FileAccessError::notRoot:
        return "путь лежит вне своей корневой папки";
    }
    return "ошибка доступа к файлу";
  }
};

}  // namespace

std::error_code make_error_code(FileAccessError error) {
  static const FileAccessCategory category;
  return {static_cast<int>(error), category};
}

RelativeName::RelativeName(std::string_view text) : path_(path_from_text(text)) {}

std::string FileError::message() const { return path_text(file) + ": " + code.message(); }

Result<Folder, FileError> Folder::open_beneath(const fs::path& root, const fs::path& folder, Create create,
                                               FileKind kind) {
  std::error_code error;
  const fs::path fullRoot = fs::absolute(root, error).lexically_normal();
  const fs::path fullFolder = fs::absolute(folder, error).lexically_normal();
  const fs::path relative = fullFolder.lexically_relative(fullRoot);
  if (error || relative.empty() || *relative.begin() == "..") return FileError{FileAccessError::notRoot, folder};
  // `folder` may be the root itself (relative ".").
  auto opened = open_root(fullRoot, create, kind);
  if (!opened) return opened.error();
  return opened->folder(relative, create, kind);
}

unsigned mode_for(FileKind kind, bool folder) {
  if (kind == FileKind::privateFile) return folder ? 0700 : 0600;
  return folder ? 0755 : 0644;
}

}  // namespace velmora::platform
