#include "site/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kBadKey = "ключ проверки обновлений повреждён";
constexpr std::string_view kBadSignature = "подпись обновления повреждена";

bool sodium_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

std::string_view without_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The lines of a small text file; a final line break is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(without_line_end(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decode_file_text(std::string_view base64) {
  auto bytes = decode_base64(base64);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

Result<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64OfKeyFile) {
  if (!sodium_ready()) return err(std::string("не удалось подготовить проверку подписи"));
  auto text = decode_file_text(base64OfKeyFile);
  if (!text) return err(std::string(kBadKey));
  const auto lines = lines_of(*text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return err(std::string(kBadKey));
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return err(std::string(kBadKey));
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.keyId.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

Result<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view base64OfSignatureFile,
                                          std::string_view message) {
  if (!sodium_ready()) return err(std::string("не удалось подготовить проверку подписи"));
  auto text = decode_file_text(base64OfSignatureFile);
  if (!text) return err(std::string(kBadSignature));
  const auto lines = lines_of(*text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return err(std::string(kBadSignature));
  }
  auto signature = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!signature || signature->size() != 2 + 8 + 64 || !global || global->size() != 64) {
    return err(std::string(kBadSignature));
  }
  const std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
  if (algorithm != "Ed" && algorithm != "ED") return err(std::string("неизвестный алгоритм подписи обновления"));
  if (!std::equal(key.keyId.begin(), key.keyId.end(), signature->begin() + 2)) {
    return err(std::string("обновление подписано другим ключом"));
  }
  const std::uint8_t* detached = signature->data() + 10;

  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  const unsigned char* signedBytes = bytes;
  unsigned long long signedLength = message.size();
  if (algorithm == "ED") {
    crypto_generichash(hash.data(), hash.size(), bytes, message.size(), nullptr, 0);
    signedBytes = hash.data();
    signedLength = hash.size();
  }
  if (crypto_sign_verify_detached(detached, signedBytes, signedLength, key.key.data()) != 0) {
    return err(std::string("подпись обновления не сходится"));
  }

  const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  std::vector<unsigned char> globalMessage(detached, detached + 64);
  globalMessage.insert(globalMessage.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), globalMessage.data(), globalMessage.size(), key.key.data()) != 0) {
    return err(std::string("доверенный комментарий подписи обновления изменён"));
  }
  return {};
}

}  // namespace velmora
