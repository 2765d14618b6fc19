#include "platform/desktop_entry.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "base/text.h"
#include "platform/file_system.h"
#include "platform/self_update.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// Icons larger than this are not the launcher's.
constexpr size_t kMaxIconBytes = size_t{16} << 20;
constexpr std::array kIconExtensions{".png", ".svg"};

fs::path entry_file(const fs::path& dataHome) {
  return dataHome / "applications" / (std::string(kDesktopId) + ".desktop");
}

bool is_launcher_icon(const fs::path& file) {
  return file.stem() == kDesktopId &&
         std::find(kIconExtensions.begin(), kIconExtensions.end(), file.extension()) != kIconExtensions.end();
}

// The launcher's icons in the hicolor theme folder `hicolor`, every size.
std::vector<fs::path> launcher_icons_under(const fs::path& hicolor) {
  std::vector<fs::path> icons;
  std::error_code error;
  for (fs::directory_iterator size(hicolor, error), end; !error && size != end; size.increment(error)) {
    std::error_code inner;
    for (fs::directory_iterator it(size->path() / "apps", inner); !inner && it != end; it.increment(inner)) {
      if (is_launcher_icon(it->path()) && it->is_regular_file(inner)) icons.push_back(it->path());
    }
  }
  std::sort(icons.begin(), icons.end());
  return icons;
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

Result<void, std::string> copy_file_atomically(const fs::path& from, const fs::path& to) {
  auto bytes = read_regular_file(from, kMaxIconBytes);
  if (!bytes) return err(from.string() + ": " + bytes.error().message());
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (error) return err(to.parent_path().string() + ": " + error.message());
  if (auto written = replace_file(to, *bytes, false); !written) return err(to.string() + ": " + written.error().message());
  return {};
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
  const fs::path source = entry_file(tree / "share");
  auto entry = read_regular_file(source, kMaxIconBytes);
  if (!entry) return err("нет файла меню " + source.string() + ": " + entry.error().message());
  auto text = entry_for_program(*entry, program);
  if (!text) return err(std::move(text).error());

  const fs::path hicolor = tree / "share" / "icons" / "hicolor";
  const std::vector<fs::path> icons = launcher_icons_under(hicolor);
  if (icons.empty()) return err("нет значков в " + hicolor.string());
  std::vector<fs::path> written;
  for (const fs::path& icon : icons) {
    const fs::path target = dataHome / "icons" / "hicolor" / icon.lexically_relative(hicolor);
    if (auto copied = copy_file_atomically(icon, target); !copied) return err(std::move(copied).error());
    written.push_back(target);
  }
  // The entry comes last: the menu shows it with its icons already in place.
  const fs::path target = entry_file(dataHome);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return err(target.parent_path().string() + ": " + error.message());
  if (auto saved = replace_file(target, *text, false); !saved) return err(target.string() + ": " + saved.error().message());
  written.push_back(target);
  return written;
}

Result<std::vector<fs::path>, std::string> remove_desktop_entry(const fs::path& dataHome) {
  std::vector<fs::path> removed;
  std::vector<fs::path> files = launcher_icons_under(dataHome / "icons" / "hicolor");
  files.insert(files.begin(), entry_file(dataHome));
  for (const fs::path& file : files) {
    std::error_code error;
    if (fs::remove(file, error)) {
      removed.push_back(file);
    } else if (error) {
      return err(file.string() + ": " + error.message());
    }
  }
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
