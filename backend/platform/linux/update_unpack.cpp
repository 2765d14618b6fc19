/*
 * Unpacks a zip update package into an existing folder, stopping at the first entry it refuses.
 * unpack_update_package reads the archive through libzip from a file stream. list_entries then
 * checks every entry's name, type, count and declared size against UnpackLimits before anything is
 * written. In the write loop, make_parents creates folders relative to a directory descriptor
 * without passing through links, each file is created exclusively, copy_entry streams its bytes
 * and checks the length, and fchmod sets the final mode.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/self_update.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

enum class Kind { file, folder };

// One checked entry: its archive index for reopening, a name that has passed is_plain_relative,
// and the mode list_entries has already narrowed.
struct Entry {
  zip_uint64_t index;
  std::string name;  // without a trailing "/"
  Kind kind;
  mode_t mode;
  // Uncompressed size the archive declares; copy_entry requires exactly this many bytes.
  zip_uint64_t size;
};

std::string refused(std::string_view why, std::string_view name) {
  return "пакет обновления отклонён: " + std::string(why) + " (" + std::string(name) + ")";
}

// Plain relative names only: no leading "/", no empty, "." or ".." parts, no backslashes.
bool is_plain_relative(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  while (true) {
    // For "a/./b" the parts are "a" then ".", and the name is refused at "."; "a//b" yields an
    // empty part and is refused too.
    const auto slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    // When find returns npos, substr(0, npos) has already taken the whole remaining part, so the
    // loop ends at the last part.
    name.remove_prefix(slash + 1);
  }
}

// Loops because write may accept fewer bytes than asked; EINTR is retried, and any other error
// ends the copy with the name and errno text.
Result<void, std::string> write_all(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return err("не удалось записать " + name + ": " + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Copies one entry's bytes to `fd` a piece at a time; more or fewer bytes than the entry declares is a refusal.
Result<void, std::string> copy_entry(zip_t* archive, const Entry& entry, int fd) {
  // zip_fclose runs on every return path; flags 0 read the entry decompressed.
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, entry.index, 0), &zip_fclose);
  if (!file) return err(refused("запись не читается", entry.name));
  char piece[65536];
  zip_uint64_t copied = 0;
  while (true) {
    const zip_int64_t got = zip_fread(file.get(), piece, sizeof piece);
    if (got < 0) return err(refused("запись повреждена", entry.name));
    if (got == 0) break;
    copied += static_cast<zip_uint64_t>(got);
    // Checked before writing, so an oversized piece is never written; with size 100 and a first
    // read of 120 bytes, nothing reaches the file.
    if (copied > entry.size) return err(refused("запись больше объявленного", entry.name));
    if (auto written = write_all(fd, std::string_view(piece, static_cast<std::size_t>(got)), entry.name); !written) {
      return written;
    }
  }
  // A short stream, e.g. 80 of 100 bytes, is refused after those 80 bytes are already in the file.
  if (copied != entry.size) return err(refused("запись короче объявленного", entry.name));
  return {};
}

// Creates the folders leading to `name` (relative to `root`), never through a link.
Result<void, std::string> make_parents(int root, const std::string& name, bool includingLast) {
  // For "a/b/c.txt" with includingLast false, this makes "a" then "a/b"; the last part is left for
  // the file itself.
  fs::path walked;
  const fs::path path(name);
  auto last = includingLast ? path.end() : std::prev(path.end());
  for (auto part = path.begin(); part != last; ++part) {
    walked /= *part;
    if (mkdirat(root, walked.c_str(), 0755) == 0) continue;
    struct stat info {};
    // An existing part passes only if it is a real folder; AT_SYMLINK_NOFOLLOW makes a link report
    // itself, so even a link to a folder is refused, and deeper parts are never reached through
    // it.
    if (errno != EEXIST || fstatat(root, walked.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
      return err(refused("путь проходит через ссылку или файл", name));
    }
  }
  return {};
}

Result<std::vector<Entry>, std::string> list_entries(zip_t* archive, const UnpackLimits& limits) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<std::size_t>(count) > limits.entries) {
    return err(std::string("пакет обновления отклонён: слишком много записей"));
  }
  std::vector<Entry> entries;
  std::size_t total = 0;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The name drives the path, and the size drives both the byte budget and copy_entry's
    // exact-length check, so both must be valid.
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
        !(stat.valid & ZIP_STAT_SIZE)) {
      return err(std::string("пакет обновления отклонён: запись не читается"));
    }
    std::string name = stat.name;
    // "lib/" becomes "lib", the form that is_plain_relative and the *at calls expect.
    const bool slashed = !name.empty() && name.back() == '/';
    if (slashed) name.pop_back();
    if (!is_plain_relative(name)) return err(refused("недопустимое имя", stat.name));

    zip_uint8_t system = ZIP_OPSYS_DEFAULT;
    zip_uint32_t attributes = 0;
    // If this call fails, system stays ZIP_OPSYS_DEFAULT, so the entry is treated as having no
    // Unix mode.
    zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
    // Unix archives keep st_mode in the upper 16 bits; 0x81ED0000 gives 0100755, a regular file
    // with rwxr-xr-x.
    mode_t mode = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    Kind kind = slashed ? Kind::folder : Kind::file;
    switch (mode & S_IFMT) {
      case 0:
        break;
      case S_IFREG:
        if (slashed) return err(refused("файл с именем папки", stat.name));
        break;
      case S_IFDIR:
        kind = Kind::folder;
        break;
      case S_IFLNK:
        // The shipped tree has no links, and a chain of them can lead anywhere whatever each target says.
        return err(refused("ссылки в пакете не допускаются", stat.name));
      default:
        return err(refused("файл устройства или иной особый файл", stat.name));
    }
    total += stat.size;
    // The first test catches one entry that alone exceeds the budget; the running total catches
    // the sum, e.g. two entries of 60 with totalBytes 100 fail on the second.
    if (stat.size > limits.totalBytes || total > limits.totalBytes) {
      return err(std::string("пакет обновления отклонён: распакованный размер слишком велик"));
    }
    // Execute bits are kept; set-id and sticky bits and write access for others never are.
    const mode_t permissions = mode & 0755;
    // Without owner read, a file falls back to 0644: 0311 becomes 0644, while 0755 and 0640 are
    // kept as they are.
    entries.push_back({index, std::move(name), kind,
                       kind == Kind::folder ? mode_t{0755} : (permissions & 0400 ? permissions : mode_t{0644}),
                       stat.size});
  }
  return entries;
}

}  // namespace

// Entries are written in archive order; files written before a failing entry stay in the folder.
Result<void, std::string> unpack_update_package(const PackageFile& package, const fs::path& folder,
                                                const UnpackLimits& limits) {
  auto packageFd = package.open_for_reading();
  if (!packageFd) return err(std::move(packageFd).error());
  // The stream takes over the descriptor, so only the failure branch closes it directly.
  FILE* stream = ::fdopen(*packageFd, "rb");
  if (!stream) {
    ::close(*packageFd);
    return err(std::string("пакет обновления не читается"));
  }
  zip_error_t error;
  zip_error_init(&error);
  // The archive is read from the file as it is needed: nothing of it is held whole in memory.
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
  if (!source) {
    std::fclose(stream);
    zip_error_fini(&error);
    return err(std::string("пакет обновления не читается"));
  }
  // Once the archive is open it owns the source; zip_discard closes it without writing anything
  // back.
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open_from_source(source, ZIP_RDONLY, &error),
                                                         &zip_discard);
  if (!archive) {
    zip_source_free(source);
    std::string text = std::string("пакет обновления не читается как zip: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return err(std::move(text));
  }
  zip_error_fini(&error);

  // Every entry is checked before the first byte is written.
  auto entries = list_entries(archive.get(), limits);
  if (!entries) return err(std::move(entries).error());

  // Every path below is resolved against this descriptor, so names stay relative to the target
  // folder.
  const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return err("не удалось открыть " + folder.string() + ": " + std::strerror(errno));
  struct CloseRoot {
    int fd;
    ~CloseRoot() { ::close(fd); }
  } closeRoot{root};

  for (const Entry& entry : *entries) {
    if (auto parents = make_parents(root, entry.name, entry.kind == Kind::folder); !parents) return parents;
    if (entry.kind == Kind::folder) continue;
    // O_EXCL refuses any existing path, which is how a name repeated in the archive is caught;
    // O_NOFOLLOW refuses a final link.
    const int fd = openat(root, entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode);
    if (fd < 0) return err(refused(errno == EEXIST ? "запись повторяется" : std::strerror(errno), entry.name));
    auto written = copy_entry(archive.get(), entry, fd);
    // The mode given to open is narrowed by the umask; the package's own execute bits must survive it.
    if (written && fchmod(fd, entry.mode) != 0) written = err("не удалось задать права " + entry.name);
    ::close(fd);
    if (!written) return written;
  }
  return {};
}

}  // namespace velmora::platform
