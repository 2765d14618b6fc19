// Helpers of bench/mod_sync.py: the CRC-32 comparison, and the set-up of a large archive with its Mods folder.
//   bench_mod_sync crc MIB                 CRC-32 throughput of ours against zlib's crc32 over MIB MiB
//   bench_mod_sync prepare DIR COUNT MIB   DIR/archive.zip of COUNT stored mods of MIB MiB in all, DIR/Mods the same
//                                          files, DIR/entries.json their names, offsets and sizes
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "mods/crc32.h"

namespace {

using Clock = std::chrono::steady_clock;

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

std::string filler(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(&bytes[i], &state, 8);
  }
  return bytes;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int crc(std::size_t mib) {
  const std::string data = filler(mib << 20, 7);
  double ours = 1e9;
  double zlib = 1e9;
  std::uint32_t a = 0;
  uLong b = 0;
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    a = velmora::crc32_update(0, data.data(), data.size());
    ours = std::min(ours, seconds_since(start));
    start = Clock::now();
    b = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < data.size(); at += 1u << 30) {
      b = crc32(b, reinterpret_cast<const Bytef*>(data.data() + at),
                static_cast<uInt>(std::min<std::size_t>(1u << 30, data.size() - at)));
    }
    zlib = std::min(zlib, seconds_since(start));
  }
  if (a != b) {
    std::fprintf(stderr, "checksums differ: %08x %08lx\n", a, b);
    return 1;
  }
  const double gib = static_cast<double>(data.size()) / (1u << 30);
  std::printf("crc32 over %zu MiB: ours %.2f GiB/s, zlib %.2f GiB/s, ours/zlib speed %.2f\n", mib, gib / ours,
              gib / zlib, zlib / ours);
  return 0;
}

int prepare(const std::filesystem::path& folder, int count, std::size_t mib) {
  std::filesystem::create_directories(folder / "Mods");
  std::ofstream archive(folder / "archive.zip", std::ios::binary);
  std::string directory;
  velmora::Json entries = velmora::Json::array();
  std::uint64_t offset = 0;
  const std::size_t each = (mib << 20) / static_cast<std::size_t>(count);
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "benchmod_%03d.zip", i);
    const std::string data = filler(each + static_cast<std::size_t>(i) * 64, static_cast<std::uint32_t>(i + 1));
    const std::uint32_t crc = velmora::crc32_update(0, data.data(), data.size());
    std::string header;
    put32(header, 0x04034b50);
    put16(header, 20);
    put16(header, 0);
    put16(header, 0);
    put32(header, 0);
    put32(header, crc);
    put32(header, static_cast<std::uint32_t>(data.size()));
    put32(header, static_cast<std::uint32_t>(data.size()));
    put16(header, static_cast<std::uint32_t>(std::strlen(name)));
    put16(header, 0);
    header += name;
    archive << header << data;
    std::ofstream(folder / "Mods" / name, std::ios::binary) << data;

    put32(directory, 0x02014b50);
    put16(directory, 0x0314);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(data.size()));
    put32(directory, static_cast<std::uint32_t>(data.size()));
    put16(directory, static_cast<std::uint32_t>(std::strlen(name)));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0100644u << 16);
    put32(directory, static_cast<std::uint32_t>(offset));
    directory += name;
    entries.push_back({{"name", name}, {"offset", offset}, {"size", data.size()}});
    offset += header.size() + data.size();
  }
  std::string end;
  put32(end, 0x06054b50);
  put32(end, 0);
  put16(end, static_cast<std::uint32_t>(count));
  put16(end, static_cast<std::uint32_t>(count));
  put32(end, static_cast<std::uint32_t>(directory.size()));
  put32(end, static_cast<std::uint32_t>(offset));
  put16(end, 0);
  archive << directory << end;
  std::ofstream(folder / "entries.json") << entries.dump();
  return archive ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "crc") return crc(std::stoul(argv[2]));
  if (argc == 5 && std::string(argv[1]) == "prepare") return prepare(argv[2], std::stoi(argv[3]), std::stoul(argv[4]));
  std::fprintf(stderr, "usage: bench_mod_sync crc MIB | prepare DIR COUNT MIB\n");
  return 2;
}
