#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/self_update.h"
#include "support/temp_folder.h"

namespace velmora::test {

// A minisign key pair made by Debian's `minisign` for this test, and signatures made with it.
class SigningKey {
 public:
  SigningKey();

  // The base64 of the public key file, as the deployment's `updatePublicKey` holds it.
  std::string public_key() const;
  // The base64 of the signature file for `file`: prehashed ("ED", minisign's default) or legacy ("Ed").
  std::string sign(const std::filesystem::path& file, bool prehashed = true,
                   const std::string& trustedComment = "velmora test") const;

 private:
  TempFolder folder_;
};

// Runs a program, no shell; fails the test on a non-zero exit.
void run_program(const std::vector<std::string>& arguments);

std::string base64(const std::string& bytes);
std::string unbase64(const std::string& text);

// One zip member: a file, a folder (name ends with "/"), a link (S_IFLNK, content = target) or anything `mode` says;
// mode 0 stores no Unix mode at all.
struct ZipMember {
  std::string name;
  std::string content;
  unsigned mode = S_IFREG | 0644;
};
std::string make_zip(const std::vector<ZipMember>& members);

// The smallest launcher tree: bin/velmora (a script telling its version), the pages' index.html and the install
// manifest naming them.
std::vector<ZipMember> launcher_tree(const std::string& version, int filler = 0);
// A launcher tree with `kib` KiB of bytes that do not compress, different for each `seed`, for large packages.
std::vector<ZipMember> large_launcher_tree(const std::string& version, std::size_t kib, unsigned seed = 1);
// The members with an install manifest listing their files added (replacing one the members may have).
std::vector<ZipMember> with_install_manifest(std::vector<ZipMember> members);

// Every file, folder and link below `folder` with its content (link targets, "<dir>" for folders).
std::map<std::string, std::string> tree_listing(const std::filesystem::path& folder);

// The bytes as a downloaded package, a file without a name in `folder`.
platform::PackageFile package_file(const std::string& zip,
                                   const std::filesystem::path& folder = std::filesystem::temp_directory_path());

void unpack_into(const std::string& zip, const std::filesystem::path& folder);

// How far this process's resident memory rose above its level before `work`, at its highest during it.
std::size_t peak_memory_growth(const std::function<void()>& work);

}  // namespace velmora::test
