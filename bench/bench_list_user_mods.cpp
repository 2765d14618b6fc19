// list_user_mods over 300 real mod archives (1-20 MB each, spread over the three scopes and the two server builds)
// against `unzip -p FILE modinfo.json` run once per archive, in the same run, warm page cache.
// Usage: bench_list_user_mods FOLDER [MODS] [MAX_MB]   (the archives are made once in FOLDER and reused)
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/deployment.h"
#include "mods/user_mods.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void write_mod(const fs::path& file, int index, std::size_t bytes, const std::string& filler) {
  fs::create_directories(file.parent_path());
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + file.string());
  std::vector<std::string> texts;
  texts.reserve(42);
  texts.push_back("{\n  \"type\": \"code\",\n  \"modid\": \"benchmod" + std::to_string(index % 170) +
                  "\",\n  \"name\": \"Bench Mod " + std::to_string(index) +
                  "\",\n  \"version\": \"1.0.0\",\n  \"side\": \"Client\",\n  \"requiredOnServer\": false,\n}\n");
  const auto add = [&](const std::string& name, const char* data, std::size_t size, bool deflate) {
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    const zip_int64_t at = zip_file_add(archive, name.c_str(), source, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(at), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  };
  add("assets/code.dll", filler.data(), bytes, false);
  for (int i = 0; i < 40; ++i) {
    texts.push_back("{\"shape\": " + std::to_string(i) + ", \"textures\": [\"block/" + std::to_string(i) + "\"]}");
    add("assets/benchmod/shapes/block/shape" + std::to_string(i) + ".json", texts.back().data(), texts.back().size(), true);
  }
  add("modinfo.json", texts[0].data(), texts[0].size(), true);
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + file.string());
}

std::vector<fs::path> make_mods(const fs::path& root, int count, int maxMb) {
  const fs::path data = root / "config" / "Velmora";
  const fs::path folders[] = {data / "user-mods" / "all", data / "user-mods" / "main", data / "user-mods" / "test",
                              data / "profiles" / "main" / "Mods", data / "profiles" / "test" / "Mods"};
  std::vector<fs::path> files;
  for (int i = 0; i < count; ++i) {
    files.push_back(folders[i % 5] / ("Bench Mod " + std::to_string(i) + ".zip"));
  }
  const fs::path marker = root / ("made-" + std::to_string(count) + "-" + std::to_string(maxMb));
  if (fs::exists(marker)) return files;
  std::string filler(static_cast<std::size_t>(maxMb) << 20, '\0');
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= filler.size(); i += 8) {
    const auto value = random();
    std::memcpy(filler.data() + i, &value, 8);
  }
  for (int i = 0; i < count; ++i) {
    const std::size_t megabytes = 1 + static_cast<std::size_t>(i * 7) % static_cast<std::size_t>(maxMb);
    write_mod(files[static_cast<std::size_t>(i)], i, megabytes << 20, filler);
  }
  std::ofstream(marker) << "ok\n";
  return files;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void unzip_each(const std::vector<fs::path>& files) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (const fs::path& file : files) {
    std::string program = "unzip", pipe = "-p", path = file.string(), entry = "modinfo.json";
    char* argv[] = {program.data(), pipe.data(), path.data(), entry.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "unzip", &actions, nullptr, argv, environ) != 0) throw std::runtime_error("no unzip");
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("unzip failed on " + path);
  }
  posix_spawn_file_actions_destroy(&actions);
}

template <class F>
double best_of(int runs, F&& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [MODS] [MAX_MB]\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  const int count = argc > 2 ? std::stoi(argv[2]) : 300;
  const int maxMb = argc > 3 ? std::stoi(argv[3]) : 20;
  const auto files = make_mods(root, count, maxMb);

  velmora::platform::KnownFolders known;
  known.roamingAppData = root / "config";
  known.localAppData = root / "data";
  velmora::AppState app(velmora::load_deployment(std::nullopt).value(), known, {});

  std::uintmax_t total = 0;
  for (const fs::path& file : files) total += fs::file_size(file);
  std::size_t rows = 0;
  const double ours = best_of(5, [&] { rows = velmora::user_mods_view(app)["mods"].size(); });
  const double peer = best_of(5, [&] { unzip_each(files); });
  std::printf("archives: %zu (%.1f GiB), rows listed: %zu\n", files.size(), static_cast<double>(total) / (1 << 30), rows);
  std::printf("list_user_mods: %.1f ms\n", ours * 1e3);
  std::printf("unzip -p modinfo.json, once per archive: %.1f ms\n", peer * 1e3);
  std::printf("ratio list_user_mods / unzip -p: %.3f (goal <= 1.5)\n", ours / peer);
  return 0;
}
