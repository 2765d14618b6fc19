// The master server list decoder on a large list, for bench/master_list.sh.
// Usage: bench_master_list write FILE ENTRIES   writes a list of that many entries (about 300 bytes each)
//        bench_master_list decode FILE          decodes it as a stream from the file; prints "ms KiB entries"
//        bench_master_list simdjson FILE        simdjson parses the whole file; prints "ms KiB entries"
// KiB is the growth of the peak resident set over the run of the decoding itself.
#include <fcntl.h>
#include <simdjson.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "site/master_list.h"

namespace {

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void write_list(const std::string& path, long entries) {
  std::mt19937 random(7);
  std::ofstream out(path, std::ios::binary);
  out << "{\"status\":\"ok\",\"data\":[";
  for (long i = 0; i < entries; ++i) {
    if (i > 0) out << ',';
    const unsigned kind = random();
    out << "{\"serverName\":\"Сервер номер " << i << " — Terra Nova\",\"serverIP\":\"" << 1 + kind % 126 << '.'
        << random() % 256 << '.' << random() % 256 << '.' << 1 + random() % 254 << ':' << 42000 + kind % 900
        << "\",\"players\":" << (kind % 13 == 0 ? "\"+" + std::to_string(kind % 40) + "\"" : std::to_string(kind % 40))
        << ",\"maxPlayers\":" << 16 + kind % 64 << ",\"gameVersion\":\"1.20." << kind % 8
        << "\",\"hasPassword\":" << (kind % 5 == 0 ? "true" : "false")
        << ",\"mods\":[{\"id\":\"game\",\"version\":\"1.20.4\"},{\"id\":\"survival\",\"version\":\"1.20.4\"}]"
        << ",\"serverDescription\":\"Friendly community, вайп раз в год.\"}";
  }
  out << "]}";
}

int decode(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  const long before = peak_kib();
  const auto start = std::chrono::steady_clock::now();
  long entries = 0;
  velmora::BodySource source = [fd](std::span<char> buffer) -> velmora::Result<std::size_t, std::string> {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) return velmora::err(std::string("read failed"));
    return static_cast<std::size_t>(n);
  };
  auto decoded = velmora::decode_master_list(source, [&entries](const velmora::MasterListEntry&) { ++entries; });
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  if (!decoded) {
    std::cerr << decoded.error() << '\n';
    return 1;
  }
  std::printf("%.1f %ld %ld\n", ms, peak_kib() - before, entries);
  return 0;
}

int parse_with_simdjson(const std::string& path) {
  const long before = peak_kib();
  const auto start = std::chrono::steady_clock::now();
  simdjson::dom::parser parser;
  simdjson::dom::element list;
  if (parser.load(path).get(list)) return 1;
  simdjson::dom::array data;
  if (list["data"].get_array().get(data)) return 1;
  const long entries = static_cast<long>(data.size());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.1f %ld %ld\n", ms, peak_kib() - before, entries);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "write" && argc > 3) {
    write_list(argv[2], std::stol(argv[3]));
    return 0;
  }
  if (mode == "decode") return decode(argv[2]);
  if (mode == "simdjson") return parse_with_simdjson(argv[2]);
  std::cerr << "usage: bench_master_list write FILE ENTRIES | decode FILE | simdjson FILE\n";
  return 2;
}
