#include "mods/archive_source.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "mods/crc32.h"
#include "platform/file_roots.h"
#include "platform/output_file.h"

namespace velmora {
namespace {

constexpr std::uint64_t kMergeGap = 1048576;
constexpr std::size_t kStreamBuffer = 8192;
constexpr std::string_view kCutText = "Загрузка оборвалась";

std::string cut() { return std::string(kCutText); }

// The body of one ranged answer, never read past the bytes it was asked for.
class RangeStream {
 public:
  RangeStream(HttpResponse response, std::uint64_t length) : response_(std::move(response)), left_(length) {}

  // Up to `buffer.size()` bytes; 0 at the end of the range or of the body.
  Result<std::size_t, std::string> read(std::span<char> buffer) {
    if (left_ == 0) return std::size_t{0};
    auto got = response_.read(buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left_))));
    if (!got) {
      // A connection that closes before the announced length is a download cut short, whatever the transport says.
      if (got.error().starts_with(kConnectionCutText)) return err(cut());
      return got;
    }
    left_ -= *got;
    return got;
  }

  // Exactly `buffer.size()` bytes, or the cut text.
  Result<void, std::string> read_exactly(std::span<char> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      auto got = read(buffer.subspan(filled));
      if (!got) return err(std::move(got).error());
      if (*got == 0) return err(cut());
      filled += *got;
    }
    return {};
  }

  Result<void, std::string> skip(std::uint64_t count) {
    char buffer[kStreamBuffer];
    while (count > 0) {
      auto got = read(std::span<char>(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof buffer))));
      if (!got) return err(std::move(got).error());
      if (*got == 0) return err(cut());
      count -= *got;
    }
    return {};
  }

 private:
  HttpResponse response_;
  std::uint64_t left_;
};

// Only a regular file is a copy: a link, a folder or a device under a mod's name counts as missing.
bool needs_fetch(const ArchiveEntry& entry, const platform::Folder& modsFolder) {
  auto local = modsFolder.entry(entry.name);
  if (!local || local->kind != platform::FolderEntry::Kind::regular || local->size != entry.size) return true;
  const auto crc = crc32_of_file(modsFolder.path() / entry.name);
  return !crc || *crc != entry.crc;
}

struct Group {
  std::size_t first;
  std::size_t last;  // inclusive
};

std::vector<Group> group_by_holes(const std::vector<ArchiveEntry>& selected) {
  std::vector<Group> groups;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (!groups.empty() && selected[i].offset <= selected[i - 1].end + kMergeGap) {
      groups.back().last = i;
    } else {
      groups.push_back({i, i});
    }
  }
  return groups;
}

// Receives one entry from the stream into the staging folder, checks it and moves it into Mods; answers the bytes
// it took from the stream (local header, name, extra field and data).
Result<std::uint64_t, std::string> receive_entry(RangeStream& stream, const ArchiveEntry& entry, const InstallFolders& folders,
                                        ProgressEmitter& progress, std::uint64_t& done, std::uint64_t total) {
  char header[kLocalHeaderLength];
  if (auto read = stream.read_exactly(header); !read) return err(std::move(read).error());
  const auto local = read_local_header(std::string_view(header, sizeof header));
  if (!local) return err(fmt::format("Архив изменился во время загрузки: {}", entry.name));
  const std::uint64_t headerTail = std::uint64_t{local->nameLength} + local->extraLength;
  if (auto skipped = stream.skip(headerTail); !skipped) return err(std::move(skipped).error());

  auto file = platform::OutputFile::create(folders.staging / entry.name);
  if (!file) return err(file.error().message());
  char buffer[kStreamBuffer];
  std::uint32_t crc = 0;
  for (std::uint64_t left = entry.size; left > 0;) {
    auto got = stream.read(std::span<char>(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buffer))));
    if (!got) return err(std::move(got).error());
    if (*got == 0) return err(cut());
    if (auto written = file->write(std::span<const char>(buffer, *got)); !written) return err(written.error().message());
    crc = crc32_update(crc, buffer, *got);
    left -= *got;
    done += *got;
    progress.download(entry.name, done, total);
  }
  if (auto flushed = file->flush_and_close(); !flushed) return err(flushed.error().message());
  if (crc != entry.crc) return err(fmt::format("Файл скачался с ошибкой: {}", entry.name));
  if (auto installed = install_staged(folders, entry.name); !installed) return err(std::move(installed).error());
  return kLocalHeaderLength + headerTail + entry.size;
}

}  // namespace

std::string percent_encode_password(std::string_view password) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : password) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Result<HttpResponse, std::string> ranged_request(const ArchiveSource& source, const std::string& range) {
  HttpRequest request{source.url, {{"Range", range}}, source.limits};
  if (source.password) {
    // The password is for the archive's own site: it never follows a redirect to another origin.
    request.headers.push_back({"X-Server-Password", percent_encode_password(*source.password), true});
  }
  auto response = http_get(request);
  if (!response) return err(std::move(response).error());
  const int status = response->status();
  if (status == 206) return response;
  if (status == 401) return err(std::string(kPasswordRefusedText));
  if (status == 429) return err(std::string("Слишком много неверных паролей. Подождите 10 минут"));
  if (status >= 200 && status < 300) return err(std::string("Сайт не поддержал частичную загрузку"));
  return err(http_status_text(status));
}

Result<std::vector<ArchiveEntry>, std::string> read_entry_list(const ArchiveSource& source) {
  auto response = ranged_request(source, fmt::format("bytes=-{}", kTailLength));
  if (!response) return err(std::move(response).error());
  const auto contentRange = response->header("Content-Range");
  const auto total = contentRange ? archive_size_from_content_range(*contentRange) : std::nullopt;
  if (!total) return err(std::string(kNoArchiveSizeText));
  auto tail = response->read_up_to(kTailLength);
  if (!tail) return err(std::move(tail).error());
  if (*total < tail->size()) return err(std::string(kArchiveBrokenText));

  auto record = find_end_record(*tail);
  if (!record) return err(std::move(record).error());
  const std::uint64_t tailStart = *total - tail->size();
  std::string directory;
  if (record->directoryOffset >= tailStart) {
    const std::uint64_t at = record->directoryOffset - tailStart;
    if (at > tail->size() || tail->size() - at < record->directorySize) return err(std::string(kArchiveBrokenText));
    directory = tail->substr(static_cast<std::size_t>(at), record->directorySize);
  } else if (record->directorySize > 0) {
    tail->clear();
    const std::uint64_t first = record->directoryOffset;
    auto part = ranged_request(source, fmt::format("bytes={}-{}", first, first + record->directorySize - 1));
    if (!part) return err(std::move(part).error());
    auto bytes = part->read_up_to(record->directorySize);
    if (!bytes) return err(std::move(bytes).error());
    directory = std::move(*bytes);
  }
  return read_central_directory(directory, *record);
}

std::vector<ArchiveEntry> select_changed(const std::vector<ArchiveEntry>& entries,
                                         const std::filesystem::path& modsFolder) {
  // Hashing every unchanged local file is the whole cost of a sync with nothing to do: spread it over the cores.
  std::vector<char> selected(entries.size(), 1);
  auto folder = platform::Folder::open_root(modsFolder);
  if (!folder) return entries;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < entries.size(); i = next++) selected[i] = needs_fetch(entries[i], *folder);
  };
  const std::size_t threads =
      std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, entries.size()});
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  helpers.clear();

  std::vector<ArchiveEntry> changed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (selected[i]) changed.push_back(entries[i]);
  }
  return changed;
}

Result<std::size_t, std::string> fetch_and_install(const ArchiveSource& source,
                                                   const std::vector<ArchiveEntry>& selected,
                                                   const InstallFolders& folders, ProgressEmitter& progress) {
  std::uint64_t total = 0;
  for (const ArchiveEntry& entry : selected) total += entry.size;
  std::uint64_t done = 0;
  for (const Group& group : group_by_holes(selected)) {
    const std::uint64_t first = selected[group.first].offset;
    const std::uint64_t end = selected[group.last].end;
    if (end <= first) return err(std::string(kArchiveBrokenText));
    auto response = ranged_request(source, fmt::format("bytes={}-{}", first, end - 1));
    if (!response) return err(std::move(response).error());
    RangeStream stream(std::move(*response), end - first);
    std::uint64_t position = first;
    for (std::size_t i = group.first; i <= group.last; ++i) {
      const ArchiveEntry& entry = selected[i];
      // Entries whose data overlap cannot come from one sound archive.
      if (entry.offset < position) return err(std::string(kArchiveBrokenText));
      if (auto skipped = stream.skip(entry.offset - position); !skipped) return err(std::move(skipped).error());
      auto consumed = receive_entry(stream, entry, folders, progress, done, total);
      if (!consumed) return err(std::move(consumed).error());
      position = entry.offset + *consumed;
    }
  }
  return selected.size();
}

}  // namespace velmora
