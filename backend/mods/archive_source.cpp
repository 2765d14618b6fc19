#include "mods/archive_source.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/text.h"
#include "mods/crc32.h"
#include "mods/zip_directory.h"
#include "platform/file_roots.h"
#include "platform/output_file.h"

namespace velmora {
namespace {

constexpr std::uint64_t kMergeGap = 1048576;
constexpr std::size_t kStreamBuffer = 8192;
constexpr std::string_view kCutText = "Загрузка оборвалась";
// Reconnections in a row that bring no byte before the download counts as cut; any byte received resets the count.
constexpr int kFruitlessReconnects = 3;
constexpr auto kReconnectPause = std::chrono::milliseconds(300);

std::string cut() { return std::string(kCutText); }

std::string changed_text(std::string_view name) { return fmt::format("Архив изменился во время загрузки: {}", name); }

HttpRequest ranged_http_request(const ArchiveSource& source, const std::string& range,
                                std::vector<HttpHeader> extraHeaders = {}) {
  HttpRequest request{source.url, {{"Range", range}}, source.limits};
  for (HttpHeader& header : extraHeaders) request.headers.push_back(std::move(header));
  if (source.password) {
    // The password is for the archive's own site: it never follows a redirect to another origin.
    request.headers.push_back({"X-Server-Password", percent_encode_password(*source.password), true});
  }
  return request;
}

std::string status_failure_text(int status) {
  if (status == 401) return std::string(kPasswordRefusedText);
  if (status == 429) return "Слишком много неверных паролей. Подождите 10 минут";
  if (status >= 200 && status < 300) return "Сайт не поддержал частичную загрузку";
  return http_status_text(status);
}

// A response's validator that differs from the one the download began with, in the size or in a member both have.
bool contradicts(const ArchiveValidator& expected, const ArchiveValidator& answered) {
  if (expected.size != answered.size) return true;
  if (expected.etag && answered.etag && *expected.etag != *answered.etag) return true;
  return expected.lastModified && answered.lastModified && *expected.lastModified != *answered.lastModified;
}

// The body of one ranged answer, bytes [position, end) of the archive, never read past them. When the connection
// breaks before the end and the archive has a validator, the stream asks again from the first byte it has not
// received, with "If-Range", so a changed archive is never spliced onto the old bytes.
class RangeStream {
 public:
  RangeStream(const ArchiveSource& source, const ArchiveValidator& validator, HttpResponse response,
              std::uint64_t position, std::uint64_t end)
      : source_(source), validator_(validator), response_(std::move(response)), position_(position), end_(end) {}

  // The entry being read, named in the text for an archive that changed on the way.
  void entry(std::string_view name) { entry_ = name; }

  // Up to `buffer.size()` bytes; 0 only at the end of the range.
  Result<std::size_t, std::string> read(std::span<char> buffer) {
    while (position_ < end_) {
      if (!response_) {
        if (auto reopened = reopen(); !reopened) return err(std::move(reopened).error());
        if (!response_) continue;
      }
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end_ - position_));
      auto got = response_->read(buffer.first(want));
      if (got && *got > 0) {
        position_ += *got;
        fruitless_ = 0;
        return got;
      }
      // A body that ends or breaks before the range's end is a cut connection, whatever the transport says.
      response_.reset();
      if (!validator_.usable()) {
        if (!got && !got.error().starts_with(kConnectionCutText)) return got;
        return err(cut());
      }
      if (auto paused = pause_or_give_up(); !paused) return err(std::move(paused).error());
    }
    return std::size_t{0};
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
  // Leaves `response_` empty (to try again) when the site could not be reached; fails on any answer that does not
  // continue this archive version at this byte.
  Result<void, std::string> reopen() {
    auto response = http_get(ranged_http_request(source_, fmt::format("bytes={}-{}", position_, end_ - 1),
                                                 {{"If-Range", validator_.if_range()}}));
    // No answer, or a passing server error: the same cut, tried again a few times.
    if (!response || response->status() >= 500) return pause_or_give_up();
    // The whole body (If-Range named an older version) or no such bytes any more: the archive was replaced.
    if (response->status() == 200 || response->status() == 416) return err(changed_text(entry_));
    if (response->status() != 206) return err(status_failure_text(response->status()));
    const auto contentRange = response->header("Content-Range");
    const auto size = contentRange ? archive_size_from_content_range(*contentRange) : std::nullopt;
    const bool sameStart = contentRange && contentRange->starts_with(fmt::format("bytes {}-", position_));
    if (!size || !sameStart || contradicts(validator_, validator_of(*response, *size))) {
      return err(changed_text(entry_));
    }
    response_ = std::move(*response);
    return {};
  }

  Result<void, std::string> pause_or_give_up() {
    if (++fruitless_ > kFruitlessReconnects) return err(cut());
    std::this_thread::sleep_for(kReconnectPause * fruitless_);
    return {};
  }

  const ArchiveSource& source_;
  const ArchiveValidator& validator_;
  std::optional<HttpResponse> response_;
  std::uint64_t position_;
  std::uint64_t end_;
  int fruitless_ = 0;
  std::string entry_;
};

// Only a regular file is a copy: a link, a folder or a device under a mod's name counts as missing.
bool needs_fetch(const ArchiveEntry& entry, const platform::Folder& modsFolder) {
  auto local = modsFolder.entry(entry.name);
  if (!local || local->kind != platform::FolderEntry::Kind::regular || local->size != entry.size) return true;
  const auto crc = crc32_of_file(modsFolder.path() / path_from_text(entry.name));
  return !crc || *crc != entry.crc;
}

struct Group {
  std::size_t first;
  std::size_t last;  // inclusive
  std::optional<ResumePoint> resume;
};

// Neighbours with a hole of at most 1 MiB share a request; an entry that continues a kept part has its own.
std::vector<Group> group_by_holes(const std::vector<ArchiveEntry>& selected,
                                  const std::map<std::string, ResumePoint>& resumes) {
  std::vector<Group> groups;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (auto kept = resumes.find(selected[i].name); kept != resumes.end()) {
      groups.push_back({i, i, kept->second});
    } else if (!groups.empty() && !groups.back().resume && selected[i].offset <= selected[i - 1].end + kMergeGap) {
      groups.back().last = i;
    } else {
      groups.push_back({i, i, std::nullopt});
    }
  }
  return groups;
}

// Writes an entry's data from the stream after the `have` bytes already staged, with the CRC-32 taken over the
// whole entry, and moves the checked file into Mods.
Result<void, std::string> receive_data(RangeStream& stream, const ArchiveEntry& entry, std::uint64_t have,
                                       const InstallFolders& folders, ProgressEmitter& progress,
                                       DownloadPosition& position) {
  const std::filesystem::path staged = folders.staging / path_from_text(entry.name);
  std::uint32_t crc = 0;
  if (have > 0) {
    const auto kept = crc32_of_file(staged);
    if (!kept) return err(cut());
    crc = *kept;
  }
  auto file = have > 0 ? platform::OutputFile::resume(staged, have) : platform::OutputFile::create(staged);
  if (!file) return err(file.error().message());
  position.done += have;
  char buffer[kStreamBuffer];
  for (std::uint64_t left = entry.size - have; left > 0;) {
    if (progress.cancelled()) return err(std::string(kSyncCancelledText));
    auto got = stream.read(std::span<char>(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buffer))));
    if (!got) return err(std::move(got).error());
    if (*got == 0) return err(cut());
    if (auto written = file->write(std::span<const char>(buffer, *got)); !written) return err(written.error().message());
    crc = crc32_update(crc, buffer, *got);
    left -= *got;
    position.done += *got;
    progress.received(*got);
    progress.download(position);
  }
  if (auto flushed = file->flush_and_close(); !flushed) return err(flushed.error().message());
  if (crc != entry.crc) {
    // A kept part that was not what it claimed must not be continued again.
    drop_partial(folders.staging, entry.name);
    return err(fmt::format("Файл скачался с ошибкой: {}", entry.name));
  }
  if (auto installed = install_staged(folders, entry.name); !installed) return err(std::move(installed).error());
  drop_partial(folders.staging, entry.name);
  return {};
}

// Receives one entry from its local header on; answers the archive offset just past its data. With a validator,
// a record beside the staged bytes lets a later sync continue the entry where a cut left it.
Result<std::uint64_t, std::string> receive_entry(RangeStream& stream, const ArchiveEntry& entry,
                                                 const ArchiveValidator& validator, const InstallFolders& folders,
                                                 ProgressEmitter& progress, DownloadPosition& position) {
  char header[kLocalHeaderLength];
  if (auto read = stream.read_exactly(header); !read) return err(std::move(read).error());
  const auto local = read_local_header(std::string_view(header, sizeof header));
  if (!local) return err(changed_text(entry.name));
  const std::uint64_t headerTail = std::uint64_t{local->nameLength} + local->extraLength;
  if (auto skipped = stream.skip(headerTail); !skipped) return err(std::move(skipped).error());
  const std::uint64_t dataStart = entry.offset + kLocalHeaderLength + headerTail;

  if (validator.usable()) {
    auto recorded =
        write_partial_record(folders.staging, entry.name, {validator, entry.offset, entry.size, entry.crc, dataStart});
    if (!recorded) return err(std::move(recorded).error());
  }
  if (auto received = receive_data(stream, entry, 0, folders, progress, position); !received) {
    return err(std::move(received).error());
  }
  return dataStart + entry.size;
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
  auto response = http_get(ranged_http_request(source, range));
  if (!response) return err(std::move(response).error());
  if (response->status() == 206) return response;
  return err(status_failure_text(response->status()));
}

Result<ArchiveListing, std::string> read_archive(const ArchiveSource& source) {
  auto response = ranged_request(source, fmt::format("bytes=-{}", kTailLength));
  if (!response) return err(std::move(response).error());
  const auto contentRange = response->header("Content-Range");
  const auto total = contentRange ? archive_size_from_content_range(*contentRange) : std::nullopt;
  if (!total) return err(std::string(kNoArchiveSizeText));
  auto tail = response->read_up_to(kTailLength);
  if (!tail) return err(std::move(tail).error());
  if (*total < tail->size()) return err(std::string(kArchiveBrokenText));
  ArchiveListing listing{{}, validator_of(*response, *total)};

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
  auto entries = read_central_directory(directory, *record);
  if (!entries) return err(std::move(entries).error());
  listing.entries = std::move(*entries);
  return listing;
}

Result<std::vector<ArchiveEntry>, std::string> read_entry_list(const ArchiveSource& source) {
  auto listing = read_archive(source);
  if (!listing) return err(std::move(listing).error());
  return std::move(listing->entries);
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

Result<std::size_t, std::string> fetch_and_install(const ArchiveSource& source, const ArchiveValidator& validator,
                                                   const std::vector<ArchiveEntry>& selected,
                                                   const std::map<std::string, ResumePoint>& resumes,
                                                   const InstallFolders& folders, ProgressEmitter& progress) {
  DownloadPosition position;
  position.count = selected.size();
  for (const ArchiveEntry& entry : selected) position.total += entry.size;
  for (const Group& group : group_by_holes(selected, resumes)) {
    if (progress.cancelled()) return err(std::string(kSyncCancelledText));
    const ArchiveEntry& head = selected[group.first];
    // A kept part continues at its first missing data byte; a group starts at its first local header.
    const std::uint64_t first = group.resume ? group.resume->dataStart + group.resume->have : head.offset;
    const std::uint64_t end = group.resume ? group.resume->dataStart + head.size : selected[group.last].end;
    if (end <= first) return err(std::string(kArchiveBrokenText));
    auto response = ranged_request(source, fmt::format("bytes={}-{}", first, end - 1));
    if (!response) return err(std::move(response).error());
    // The continued part must come from the archive version the kept bytes came from.
    if (group.resume) {
      const auto contentRange = response->header("Content-Range");
      const auto size = contentRange ? archive_size_from_content_range(*contentRange) : std::nullopt;
      if (!size || contradicts(validator, validator_of(*response, *size))) return err(changed_text(head.name));
    }
    RangeStream stream(source, validator, std::move(*response), first, end);
    std::uint64_t consumedTo = first;
    for (std::size_t i = group.first; i <= group.last; ++i) {
      const ArchiveEntry& entry = selected[i];
      position.file = entry.name;
      position.index = i + 1;
      stream.entry(entry.name);
      if (group.resume) {
        auto received = receive_data(stream, entry, group.resume->have, folders, progress, position);
        if (!received) return err(std::move(received).error());
        continue;
      }
      // Entries whose data overlap cannot come from one sound archive.
      if (entry.offset < consumedTo) return err(std::string(kArchiveBrokenText));
      if (auto skipped = stream.skip(entry.offset - consumedTo); !skipped) return err(std::move(skipped).error());
      auto after = receive_entry(stream, entry, validator, folders, progress, position);
      if (!after) return err(std::move(after).error());
      consumedTo = *after;
    }
  }
  return selected.size();
}

}  // namespace velmora
