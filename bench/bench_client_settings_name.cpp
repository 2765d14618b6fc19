// The client settings file name decision (read VintagestoryLib.dll whole, search it for the UTF-16LE name) on a
// 10 MiB library, with the name near the end and without it.
// Usage: bench_client_settings_name FOLDER [benchmark flags]
//   Writes FOLDER/near-end/VintagestoryLib.dll, FOLDER/absent/VintagestoryLib.dll and FOLDER/pattern.bin (the
//   searched bytes, for grep -f) unless they exist, then measures the decision on both.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "game/client_settings_name.h"

namespace {

constexpr size_t kLibrarySize = 10 * 1024 * 1024;

std::string utf16le(std::string_view ascii) {
  std::string wide;
  for (char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

// A library-like mix, the same on every run: machine code and tables (random bytes), zero padding, and UTF-16
// string heaps with names close to the searched one.
std::string library_bytes(bool withName) {
  uint64_t state = 0x2545F4914F6CDD1Dull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const char* words[] = {"clientsettings.json", "fplayclientsettings", "settings.json", "playerdata",
                         "System.Collections.Generic", "Vintagestory.API.Client", "flags", "json"};
  std::string bytes;
  bytes.reserve(kLibrarySize + 8192);
  while (bytes.size() < kLibrarySize) {
    switch (next() % 3) {
      case 0:
        for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(next() >> 56);
        break;
      case 1:
        bytes.append(next() % 8192, '\0');
        break;
      default:
        for (int i = 0; i < 64; ++i) bytes += utf16le(words[next() % 8]) + std::string(2, '\0');
        break;
    }
  }
  bytes.resize(kLibrarySize);
  const std::string wide = utf16le(velmora::kFplayClientSettingsName);
  if (withName) {
    bytes.replace(kLibrarySize - 100001, wide.size(), wide);
  } else {
    bytes.replace(kLibrarySize - 100001, velmora::kFplayClientSettingsName.size(), velmora::kFplayClientSettingsName);
    bytes.replace(kLibrarySize - (wide.size() - 1), wide.size() - 1, wide, 0, wide.size() - 1);
  }
  return bytes;
}

void write_once(const std::filesystem::path& file, const std::string& bytes) {
  if (std::filesystem::exists(file)) return;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path gFolder;

void NameDecision(benchmark::State& state, const char* variant, std::string_view expected) {
  const std::filesystem::path gameFolder = gFolder / variant;
  for (auto _ : state) {
    const std::string name = velmora::client_settings_file_name(gameFolder);
    if (name != expected) {
      state.SkipWithError("wrong name decided");
      break;
    }
    benchmark::DoNotOptimize(name);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLibrarySize));
}

BENCHMARK_CAPTURE(NameDecision, near_end, "near-end", velmora::kFplayClientSettingsName)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameDecision, absent, "absent", velmora::kClientSettingsName)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::cerr << "usage: " << argv[0] << " FOLDER [benchmark flags]\n";
    return 2;
  }
  gFolder = argv[1];
  write_once(gFolder / "near-end" / "VintagestoryLib.dll", library_bytes(true));
  write_once(gFolder / "absent" / "VintagestoryLib.dll", library_bytes(false));
  write_once(gFolder / "pattern.bin", utf16le(velmora::kFplayClientSettingsName));

  argv[1] = argv[0];
  int benchmarkArgc = argc - 1;
  benchmark::Initialize(&benchmarkArgc, argv + 1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
