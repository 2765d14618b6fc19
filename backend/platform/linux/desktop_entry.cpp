#include "platform/desktop_entry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "base/text.h"
#include "platform/file_roots.h"
#include "platform/file_system.h"
#include "platform/self_update.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// Icons larger than this are not the launcher's.
constexpr size_t kMaxIconBytes = size_t{16} << 20;
constexpr std::array kIconExtensions{".png", ".svg"};
// What an install wrote, beside the launcher's other files in the desktop's data folder: one line per file,
// "HASH\tPATH" with the path relative to that folder.
constexpr const char* kRecord = "Velmora/desktop-entry-files";

fs::path entry_name() { return fs::path("applications") / (std::string(kDesktopId) + ".desktop"); }

fs::path entry_file(const fs::path& dataHome) { return dataHome / entry_name(); }

bool is_launcher_icon(const std::string& name) {
  const fs::path file(name);
  return file.stem() == kDesktopId &&
         std::find(kIconExtensions.begin(), kIconExtensions.end(), file.extension()) != kIconExtensions.end();
}

// The launcher's icons in the hicolor theme folder of `share`, every size, relative to icons/hicolor.
std::vector<fs::path> launcher_icons_under(const Folder& share) {
  std::vector<fs::path> icons;
  const fs::path hicolor = fs::path("icons") / "hicolor";
  auto sizes = share.list(hicolor, EntryDetails::kindOnly);
  if (!sizes) return icons;
  for (const FolderEntry& size : *sizes) {
    if (size.kind != FolderEntry::Kind::folder) continue;
    auto files = share.list(hicolor / size.name / "apps", EntryDetails::kindOnly);
    if (!files) continue;
    for (const FolderEntry& file : *files) {
      if (file.kind == FolderEntry::Kind::regular && is_launcher_icon(file.name)) {
        icons.push_back(fs::path(size.name) / "apps" / file.name);
      }
    }
  }
  std::sort(icons.begin(), icons.end());
  return icons;
}

// A content hash that tells a file the install wrote from one edited since (FNV-1a, 64 bits).
std::string content_hash(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The string escapes every value of a desktop entry goes through (applied after any quoting).
std::string escape_string_value(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

Result<std::string, std::string> desktop_exec_value(const fs::path& program) {
  const std::string text = program.string();
  if (!program.is_absolute()) return err("путь программы не абсолютный: " + text);
  if (!is_valid_utf8(text)) return err(std::string("путь программы не в UTF-8, меню его не примет"));
  const bool control = std::any_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (control) return err("в пути программы управляющие символы, меню его не примет: " + utf8_lossy(text));
  // The whole path is one quoted argument: inside the quotes ", `, $ and \ are escaped, and % is doubled as
  // every Exec value asks; the string escape of the backslashes comes on top.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // GLib looks for the program named first as it is written, %% and all, and drops an entry it cannot find; run
  // through env, the doubled % reaches the program only after the launcher's own expansion has undone it.
  if (text.find('%') != std::string::npos) quoted = "env " + quoted;
  return escape_string_value(quoted);
}

Result<std::string, std::string> entry_for_program(const std::string& entry, const fs::path& program) {
  auto exec = desktop_exec_value(program);
  if (!exec) return err(std::move(exec).error());
  std::istringstream lines(entry);
  std::string out;
  std::string line;
  bool inMainGroup = false;
  bool sawMainGroup = false;
  while (std::getline(lines, line)) {
    if (line.starts_with('[')) inMainGroup = line == "[Desktop Entry]";
    // TryExec hides the entry once the tree is gone, rather than leaving one that fails.
    if (inMainGroup && (line.starts_with("Exec=") || line.starts_with("TryExec="))) continue;
    out += line;
    out += '\n';
    if (inMainGroup && !sawMainGroup) {
      sawMainGroup = true;
      out += "TryExec=" + escape_string_value(program.string()) + "\n";
      out += "Exec=" + *exec + "\n";
    }
  }
  if (!sawMainGroup) return err(std::string("в файле меню нет группы [Desktop Entry]"));
  return out;
}

Result<std::vector<fs::path>, std::string> install_desktop_entry(const fs::path& tree, const fs::path& dataHome) {
  const fs::path program = fs::absolute(program_in_tree(tree)).lexically_normal();
  auto share = Folder::open_root(tree / "share");
  if (!share) return err("нет папки share в дереве лаунчера: " + share.error().message());
  auto entry = share->read(entry_name(), kMaxIconBytes);
  if (!entry) return err("нет файла меню: " + entry.error().message());
  auto text = entry_for_program(*entry, program);
  if (!text) return err(std::move(text).error());

  const std::vector<fs::path> icons = launcher_icons_under(*share);
  if (icons.empty()) return err("нет значков в " + (share->path() / "icons" / "hicolor").string());
  auto home = Folder::open_root(dataHome, Create::yes);
  if (!home) return err(home.error().message());

  std::vector<fs::path> written;
  std::string record;
  auto put = [&](const fs::path& relative, std::string_view bytes) -> Result<void, std::string> {
    if (auto saved = home->write(relative, bytes, FileKind::sharedFile); !saved) return err(saved.error().message());
    record += content_hash(bytes) + "\t" + relative.string() + "\n";
    written.push_back(home->path() / relative);
    return {};
  };
  for (const fs::path& icon : icons) {
    const fs::path from = fs::path("icons") / "hicolor" / icon;
    auto bytes = share->read(from, kMaxIconBytes);
    if (!bytes) return err(bytes.error().message());
    if (auto copied = put(from, *bytes); !copied) return copied;
  }
  // The entry comes last: the menu shows it with its icons already in place.
  if (auto saved = put(entry_name(), *text); !saved) return err(std::move(saved).error());
  if (auto kept = home->write(kRecord, record, FileKind::sharedFile); !kept) return err(kept.error().message());
  return written;
}

Result<std::vector<fs::path>, std::string> remove_desktop_entry(const fs::path& dataHome) {
  std::vector<fs::path> removed;
  auto home = Folder::open_root(dataHome);
  if (!home) {
    if (home.error().code == std::errc::no_such_file_or_directory) return removed;
    return err(home.error().message());
  }
  auto record = home->read(kRecord, kMaxIconBytes);
  if (!record) {
    if (record.error().code == std::errc::no_such_file_or_directory) return removed;
    return err(record.error().message());
  }
  // Only what the install wrote, and only while it is as written: an edited entry or a file that is no longer
  // the one written (a link, a folder) is the player's.
  std::istringstream lines(*record);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const fs::path relative = line.substr(tab + 1);
    auto bytes = home->read(relative, kMaxIconBytes);
    if (!bytes || content_hash(*bytes) != line.substr(0, tab)) continue;
    auto gone = home->remove(relative);
    if (!gone) return err(gone.error().message());
    if (*gone) removed.push_back(home->path() / relative);
  }
  if (auto gone = home->remove(kRecord); !gone) return err(gone.error().message());
  return removed;
}

Result<fs::path, std::string> tree_of_running_program() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return err("не удалось найти программу лаунчера: " + error.message());
  const fs::path tree = program.parent_path().parent_path();
  if (program.parent_path().filename() != "bin" || !fs::is_regular_file(entry_file(tree / "share"), error)) {
    return err("лаунчер запущен не из установленного дерева (" + program.string() + "): нет share/applications");
  }
  return tree;
}

}  // namespace velmora::platform
