#include "update/update_support.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/process.h"
#include "platform/self_update.h"

namespace velmora::test {

namespace fs = std::filesystem;

void run_program(const std::vector<std::string>& arguments) {
  auto child = platform::spawn({arguments.front(), {arguments.begin() + 1, arguments.end()}, fs::current_path(),
                                platform::OutputTarget::pipe(), platform::OutputTarget::nothing()});
  if (!child) throw std::runtime_error("cannot start " + arguments.front() + ": " + child.error());
  const int status = child->wait();
  if (status != 0) {
    throw std::runtime_error(arguments.front() + " failed (" + std::to_string(status) + "): " + child->read_output());
  }
}

SigningKey::SigningKey() {
  run_program({"/usr/bin/minisign", "-G", "-W", "-f", "-p", (folder_.path() / "key.pub").string(), "-s",
               (folder_.path() / "key.sec").string()});
}

std::string SigningKey::public_key() const { return base64(read_text(folder_.path() / "key.pub")); }

std::string SigningKey::sign(const fs::path& file, bool prehashed, const std::string& trustedComment) const {
  const fs::path signature = folder_.path() / "last.minisig";
  std::vector<std::string> arguments{"/usr/bin/minisign", "-S", "-s", (folder_.path() / "key.sec").string(),
                                     "-m", file.string(), "-x", signature.string(), "-t", trustedComment};
  if (!prehashed) arguments.push_back("-l");
  run_program(arguments);
  return base64(read_text(signature));
}

std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

std::string unbase64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("not base64");
  }
  bytes.resize(length);
  return bytes;
}

std::string make_zip(const std::vector<ZipMember>& members) {
  TempFolder folder;
  const fs::path file = folder.path() / "package.zip";
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open");
  for (const ZipMember& member : members) {
    zip_int64_t index;
    if (member.name.ends_with("/") && (member.mode & S_IFMT) != S_IFREG) {
      index = zip_dir_add(archive, member.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(archive, member.content.data(), member.content.size(), 0);
      index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    if (index < 0) throw std::runtime_error("zip add " + member.name + ": " + zip_strerror(archive));
    const unsigned mode = member.name.ends_with("/") && (member.mode & S_IFMT) == S_IFREG ? (S_IFDIR | 0755) : member.mode;
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                     mode == 0 ? ZIP_OPSYS_DOS : ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(mode) << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  return read_text(file);
}

std::vector<ZipMember> launcher_tree(const std::string& version, int filler) {
  std::vector<ZipMember> members{
      {"bin/", "", S_IFDIR | 0755},
      {"bin/velmora", "#!/bin/sh\necho " + version + "\n", S_IFREG | 0755},
      {"share/velmora/ui/index.html", "<!doctype html><title>" + version + "</title>"},
  };
  for (int i = 0; i < filler; ++i) {
    members.push_back({"share/velmora/ui/assets/part-" + std::to_string(i) + ".js", version + std::string(4096, 'x')});
  }
  return with_install_manifest(std::move(members));
}

std::vector<ZipMember> large_launcher_tree(const std::string& version, std::size_t kib, unsigned seed) {
  std::vector<ZipMember> members = launcher_tree(version);
  std::mt19937 random(seed);
  std::string noise(kib * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xff);
  members.push_back({"share/velmora/ui/assets/noise.bin", std::move(noise)});
  return with_install_manifest(std::move(members));
}

std::vector<ZipMember> with_install_manifest(std::vector<ZipMember> members) {
  const std::string manifestName = "share/velmora/install-manifest";
  std::erase_if(members, [&](const ZipMember& member) { return member.name == manifestName; });
  std::string listing;
  for (const ZipMember& member : members) {
    if (!member.name.ends_with("/")) listing += member.name + "\n";
  }
  members.push_back({manifestName, listing});
  return members;
}

std::map<std::string, std::string> tree_listing(const fs::path& folder) {
  std::map<std::string, std::string> listing;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      listing[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      listing[name] = "<dir>";
    } else {
      listing[name] = read_text(it->path()) + (access(it->path().c_str(), X_OK) == 0 ? "<x>" : "");
    }
  }
  return listing;
}

platform::PackageFile package_file(const std::string& zip, const fs::path& folder) {
  auto file = platform::PackageFile::create(folder);
  if (!file) throw std::runtime_error(file.error());
  if (auto appended = file->append(zip); !appended) throw std::runtime_error(appended.error());
  return std::move(*file);
}

void unpack_into(const std::string& zip, const fs::path& folder) {
  fs::create_directories(folder);
  auto unpacked = platform::unpack_update_package(package_file(zip), folder);
  if (!unpacked) throw std::runtime_error(unpacked.error());
}

namespace {

// A "Vm…:" line of /proc/self/status, in bytes.
std::size_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1)) * 1024;
  }
  throw std::runtime_error("no " + field + " in /proc/self/status");
}

}  // namespace

std::size_t peak_memory_growth(const std::function<void()>& work) {
  const std::size_t before = status_bytes("VmRSS");
  // Resets the high-water mark to the present size.
  std::ofstream("/proc/self/clear_refs") << "5";
  work();
  const std::size_t peak = status_bytes("VmHWM");
  return peak > before ? peak - before : 0;
}

}  // namespace velmora::test
