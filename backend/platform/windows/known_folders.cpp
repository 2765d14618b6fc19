#include "platform/known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "platform/windows/known_folder.h"

namespace velmora::platform {
namespace {

std::optional<std::filesystem::path> environment_folder(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  if (value == nullptr || *value == L'\0') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path && *path) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

std::optional<std::filesystem::path> environment_path(const char* name) {
  const std::string narrow(name);
  return environment_folder(std::wstring(narrow.begin(), narrow.end()).c_str());  // the names are ASCII
}

KnownFolders read_known_folders() {
  return {
      .roamingAppData = known_folder(FOLDERID_RoamingAppData),
      .localAppData = known_folder(FOLDERID_LocalAppData),
      .pictures = known_folder(FOLDERID_Pictures),
      .programFiles = environment_folder(L"ProgramFiles"),
      .programFilesX86 = environment_folder(L"ProgramFiles(x86)"),
  };
}

}  // namespace velmora::platform
