#pragma once

#include <array>
#include <string_view>

#include "platform/file_roots.h"

namespace velmora::platform {

// The roots the launcher reaches its files through (each opened with Folder::open_root).
enum class LauncherRoot { data, state, cache, pictures, downloads, desktopData };

// One file or folder the launcher reads or writes beneath a root. In `path`, {server} stands for a server id,
// {mod} for a mod file name, {picture} for a thumbnail's name and {time} for a report's time.
struct LauncherFile {
  LauncherRoot root;
  std::string_view path;
  bool folder;
  FileKind kind;
};

// Every file and folder the launcher reads or writes beneath its roots. A new one joins this list: the tests plant
// a link, a FIFO, a folder and a device at each and check that nothing hangs, nothing outside is written or
// deleted, and a refusal names the file.
inline constexpr std::array kLauncherFiles{
    LauncherFile{LauncherRoot::data, "settings.json", false, FileKind::privateFile},
    LauncherFile{LauncherRoot::data, "news-cache.json", false, FileKind::sharedFile},
    LauncherFile{LauncherRoot::data, "profiles/{server}", true, FileKind::privateFile},
    LauncherFile{LauncherRoot::data, "profiles/{server}/clientsettings.json", false, FileKind::privateFile},
    LauncherFile{LauncherRoot::data, "profiles/{server}/fplayclientsettings.json", false, FileKind::privateFile},
    LauncherFile{LauncherRoot::data, "profiles/{server}/mods-state.json", false, FileKind::privateFile},
    LauncherFile{LauncherRoot::data, "profiles/{server}/Mods", true, FileKind::sharedFile},
    LauncherFile{LauncherRoot::data, "profiles/{server}/Mods/{mod}", false, FileKind::sharedFile},
    LauncherFile{LauncherRoot::data, "profiles/{server}/.mods-download/{mod}", false, FileKind::sharedFile},
    LauncherFile{LauncherRoot::data, "profiles/{server}/Logs/launcher-game-output.log", false, FileKind::privateFile},
    LauncherFile{LauncherRoot::data, "user-mods/all/{mod}", false, FileKind::sharedFile},
    LauncherFile{LauncherRoot::data, "user-mods/{server}/{mod}", false, FileKind::sharedFile},
    LauncherFile{LauncherRoot::state, "Velmora/launcher.log", false, FileKind::privateFile},
    LauncherFile{LauncherRoot::state, "Velmora/launcher.log.1", false, FileKind::privateFile},
    LauncherFile{LauncherRoot::cache, "thumbnails/{picture}", false, FileKind::sharedFile},
    LauncherFile{LauncherRoot::downloads, "velmora-report-{time}.zip", false, FileKind::privateFile},
    LauncherFile{LauncherRoot::desktopData, "applications/online.velmora.launcher.desktop", false,
                 FileKind::sharedFile},
    LauncherFile{LauncherRoot::desktopData, "Velmora/desktop-entry-files", false, FileKind::sharedFile},
};

}  // namespace velmora::platform
