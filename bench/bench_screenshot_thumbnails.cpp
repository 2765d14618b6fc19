// The launcher's own screenshot work, timed in one process, for bench/screenshot_thumbnails.sh to compare with its
// peers in the same run.
//   bench_screenshot_thumbnails thumbnails INPUT_FOLDER OUTPUT_FOLDER
//     makes the thumbnail of every picture in INPUT_FOLDER into OUTPUT_FOLDER, as `screenshot_thumbnail` does, one
//     after the other; prints "seconds COUNT" with the wall time.
//   bench_screenshot_thumbnails list ROOT COUNT
//     fills ROOT/Pictures/Vintagestory with COUNT screenshots and the thumbnail folder with their thumbnails (once),
//     then prints the fastest of 20 `list_screenshots` runs in milliseconds.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "core/app_state.h"
#include "game/screenshot_thumbnail.h"
#include "game/screenshots.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int make_thumbnails(const fs::path& input, const fs::path& output) {
  std::vector<fs::path> pictures;
  for (const auto& entry : fs::directory_iterator(input)) pictures.push_back(entry.path());
  std::sort(pictures.begin(), pictures.end());
  const auto start = Clock::now();
  for (const auto& picture : pictures) {
    velmora::Screenshot shot;
    shot.name = picture.filename().string();
    shot.path = picture;
    shot.modified = 1'700'000'000;
    shot.size = fs::file_size(picture);
    auto made = velmora::make_thumbnail_file(shot, output / velmora::thumbnail_file_name(shot));
    if (!made) {
      std::cerr << picture << ": " << made.error().message << '\n';
      return 1;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::cout << seconds << ' ' << pictures.size() << '\n';
  return 0;
}

int time_listing(const fs::path& root, int count) {
  velmora::platform::KnownFolders known;
  known.roamingAppData = root / "config";
  known.localAppData = root / "data";
  known.pictures = root / "Pictures";
  velmora::AppState app(velmora::load_deployment(std::nullopt).value(), known, {});
  const fs::path shots = root / "Pictures" / "Vintagestory";
  if (!fs::exists(shots)) {
    fs::create_directories(shots);
    fs::create_directories(app.folders.thumbnails());
    for (int i = 0; i < count; ++i) {
      const std::string name = "2026-01-01_00-00-" + std::to_string(100000 + i) + (i % 3 == 0 ? ".jpg" : ".png");
      std::ofstream(shots / name) << "picture " << i;
    }
    auto listed = velmora::list_screenshots(app);
    for (const auto& shot : *listed) std::ofstream(app.folders.thumbnails() / velmora::thumbnail_file_name(shot));
  }
  double best = 1e9;
  size_t withThumbnail = 0;
  for (int run = 0; run < 20; ++run) {
    const auto start = Clock::now();
    auto listed = velmora::list_screenshots(app);
    velmora::Json answer = velmora::Json::array();
    for (const auto& shot : *listed) answer.push_back(velmora::screenshot_json(shot));
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    withThumbnail = static_cast<size_t>(std::count_if(answer.begin(), answer.end(),
                                                      [](const auto& record) { return record["thumb"].is_string(); }));
  }
  std::cout << best << ' ' << withThumbnail << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "thumbnails" && argc == 4) return make_thumbnails(argv[2], argv[3]);
  if (mode == "list" && argc == 4) return time_listing(argv[2], std::atoi(argv[3]));
  std::cerr << "usage: bench_screenshot_thumbnails thumbnails INPUT OUTPUT | list ROOT COUNT\n";
  return 2;
}
