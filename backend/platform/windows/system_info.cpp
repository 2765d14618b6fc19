#include "platform/system_info.h"

#include <windows.h>
#include <knownfolders.h>

#include <fmt/format.h>

#include "platform/windows/known_folder.h"

namespace velmora::platform {

// Windows has no state folder of its own: the log goes to the local application data folder, in Velmora.
std::optional<std::filesystem::path> user_state_folder() { return known_folder(FOLDERID_LocalAppData); }

std::optional<std::filesystem::path> downloads_folder() { return known_folder(FOLDERID_Downloads); }

std::string os_release() {
  // GetVersionEx answers what the program's manifest declares; the kernel's own call tells the truth.
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get = ntdll ? reinterpret_cast<RtlGetVersion>(
                               reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                         : nullptr;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!get || get(&version) != 0) return "неизвестна";
  return fmt::format("Windows {}.{}.{}", version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber);
}

std::string web_engine_version() { return "не загружен"; }

std::string renderer_name() { return "WebView2"; }

}  // namespace velmora::platform
