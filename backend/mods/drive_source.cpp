#include "mods/drive_source.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "base/text.h"
#include "core/identity.h"
#include "mods/http_date.h"
#include "mods/zip_check.h"
#include "platform/file_roots.h"
#include "platform/output_file.h"

namespace velmora {
namespace {

constexpr std::size_t kProbeThreads = 8;
constexpr std::size_t kReadPiece = 262144;
constexpr int kDownloadAttempts = 2;
// Far larger than any folder view page; a larger answer is not one.
constexpr std::size_t kLargestListingPage = 32 * 1024 * 1024;

constexpr std::string_view kNoSizeAndDateText = "Google Диск не сообщил размер и дату файла";
constexpr std::string_view kWrongSizeText = "Загрузка оборвалась";

Result<HttpResponse, std::string> drive_get(const DriveSource& source, const std::string& url) {
  auto response = http_get({url, {{"User-Agent", std::string(kLauncherUserAgent)}}, source.limits});
  if (!response) return err(std::move(response).error());
  if (is_error_status(response->status())) return err(http_status_text(response->status()));
  return response;
}

std::optional<std::uint64_t> read_content_length(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string_view trim_ascii_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Only a regular file is a copy: a link, a folder or a device under a mod's name counts as missing.
bool local_copy_current(const std::filesystem::path& file, std::int64_t driveModified) {
  auto folder = platform::Folder::open_root(file.parent_path());
  if (!folder) return false;
  auto entry = folder->entry(file.filename());
  return entry && entry->kind == platform::FolderEntry::Kind::regular && entry->modifiedSeconds >= driveModified;
}

// One attempt: download into staging, compare the byte count with the probe, check the zip.
Result<void, std::string> download_once(const DriveSource& source, const DriveSelection& item,
                                        const InstallFolders& folders, ProgressEmitter& progress,
                                        DownloadPosition& position) {
  auto response = download_drive_file(source, item.entry.id);
  if (!response) return err(std::move(response).error());
  const std::filesystem::path staged = folders.staging / path_from_text(item.entry.name);
  auto file = platform::OutputFile::create(staged);
  if (!file) return err(file.error().message());
  auto piece = std::make_unique_for_overwrite<char[]>(kReadPiece);
  std::uint64_t received = 0;
  while (true) {
    if (progress.cancelled()) return err(std::string(kSyncCancelledText));
    // At most one byte past the probed size is asked for: a body that keeps coming is cut off there, not
    // written to the disk without end.
    const std::uint64_t left = item.probe.size - received;
    const std::size_t wanted = left < kReadPiece ? static_cast<std::size_t>(left) + 1 : kReadPiece;
    auto got = response->read(std::span<char>(piece.get(), wanted));
    if (!got) return err(std::move(got).error());
    if (*got == 0) break;
    if (received + *got > item.probe.size) return err(std::string(kWrongSizeText));
    if (auto written = file->write(std::span<const char>(piece.get(), *got)); !written) {
      return err(written.error().message());
    }
    received += *got;
    position.done += *got;
    progress.received(*got);
    progress.download(position);
  }
  if (auto flushed = file->flush_and_close(); !flushed) return err(flushed.error().message());
  if (received != item.probe.size) return err(std::string(kWrongSizeText));
  if (!opens_as_zip(staged)) return err(fmt::format("Файл скачался с ошибкой: {}", item.entry.name));
  return {};
}

}  // namespace

Result<std::vector<DriveEntry>, std::string> list_drive_folder(const DriveSource& source) {
  auto response = drive_get(source, source.webOrigin + "/embeddedfolderview?id=" + source.folderId);
  if (!response) return err(std::move(response).error());
  auto page = response->read_up_to(kLargestListingPage);
  if (!page) return err(std::move(page).error());
  return parse_drive_listing(*page);
}

Result<HttpResponse, std::string> download_drive_file(const DriveSource& source, const std::string& fileId) {
  auto response =
      drive_get(source, source.downloadOrigin + fmt::format("/download?id={}&export=download&confirm=t", fileId));
  if (!response) return err(std::move(response).error());
  if (const auto type = response->header("Content-Type")) {
    if (std::string_view(*type).substr(0, type->find(';')) == "text/html") {
      return err(std::string("Google Диск не отдал файл"));
    }
  }
  return response;
}

Result<DriveProbe, std::string> probe_drive_file(const DriveSource& source, const std::string& fileId) {
  auto response = download_drive_file(source, fileId);
  if (!response) return err(std::move(response).error());
  const auto length = response->header("Content-Length");
  const auto modified = response->header("Last-Modified");
  const auto size = length ? read_content_length(*length) : std::nullopt;
  const auto date = modified ? parse_http_date(trim_ascii_blanks(*modified)) : std::nullopt;
  if (!size || !date) return err(std::string(kNoSizeAndDateText));
  return DriveProbe{*size, *date};
}

std::vector<std::pair<std::size_t, std::size_t>> probe_chunks(std::size_t count) {
  std::vector<std::pair<std::size_t, std::size_t>> chunks;
  if (count == 0) return chunks;
  const std::size_t size = (count + kProbeThreads - 1) / kProbeThreads;
  for (std::size_t first = 0; first < count; first += size) chunks.emplace_back(first, std::min(count, first + size));
  return chunks;
}

Result<std::vector<DriveSelection>, std::string> probe_and_select(const DriveSource& source,
                                                                  const std::vector<DriveEntry>& entries,
                                                                  const std::filesystem::path& modsFolder) {
  const auto chunks = probe_chunks(entries.size());
  std::vector<DriveProbe> probes(entries.size());
  // Per chunk: none when every probe answered, else the first failure; an abnormal end leaves `finished` false.
  std::vector<std::optional<std::string>> failures(chunks.size());
  std::vector<char> finished(chunks.size(), 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      auto work = [&, c] {
        try {
          for (std::size_t i = chunks[c].first; i < chunks[c].second; ++i) {
            auto probe = probe_drive_file(source, entries[i].id);
            if (!probe) {
              failures[c] = std::move(probe).error();
              break;
            }
            probes[i] = *probe;
          }
          finished[c] = 1;
        } catch (...) {
        }
      };
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        // A thread that cannot start counts as one that ended abnormally.
      }
    }
  }
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    if (!finished[c]) return err(std::string("Проверка модов на Google Диске прервалась"));
    if (failures[c]) return err(std::move(*failures[c]));
  }
  std::vector<DriveSelection> selected;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!local_copy_current(modsFolder / path_from_text(entries[i].name), probes[i].modified)) selected.push_back({entries[i], probes[i]});
  }
  return selected;
}

Result<std::size_t, std::string> fetch_drive_files(const DriveSource& source,
                                                   const std::vector<DriveSelection>& selected,
                                                   const InstallFolders& folders, ProgressEmitter& progress) {
  DownloadPosition position;
  position.count = selected.size();
  for (const DriveSelection& item : selected) position.total += item.probe.size;
  for (const DriveSelection& item : selected) {
    position.file = item.entry.name;
    ++position.index;
    const std::uint64_t doneBefore = position.done;
    Result<void, std::string> attempt;
    for (int round = 0; round < kDownloadAttempts; ++round) {
      position.done = doneBefore;
      attempt = download_once(source, item, folders, progress, position);
      if (attempt || progress.cancelled()) break;
    }
    if (progress.cancelled()) return err(std::string(kSyncCancelledText));
    if (!attempt) return err(std::move(attempt).error());
    if (auto installed = install_staged(folders, item.entry.name); !installed) return err(std::move(installed).error());
  }
  return selected.size();
}

}  // namespace velmora
