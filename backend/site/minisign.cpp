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

Result<MinisignSignature, std::string> read_minisign_signature(const MinisignPublicKey& key,
                                                               std::string_view base64OfSignatureFile) {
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
  MinisignSignature result;
  result.prehashed = algorithm == "ED";
  std::copy_n(signature->begin() + 10, 64, result.signature.begin());
  result.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));

  std::vector<unsigned char> globalMessage(result.signature.begin(), result.signature.end());
  globalMessage.insert(globalMessage.end(), result.trustedComment.begin(), result.trustedComment.end());
  if (crypto_sign_verify_detached(global->data(), globalMessage.data(), globalMessage.size(), key.key.data()) != 0) {
    return err(std::string("доверенный комментарий подписи обновления изменён"));
  }
  return result;
}

MinisignHash::MinisignHash() { crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX); }

void MinisignHash::update(std::string_view piece) {
  crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

std::array<std::uint8_t, 64> MinisignHash::finish() {
  std::array<std::uint8_t, 64> hash{};
  crypto_generichash_final(&state_, hash.data(), hash.size());
  return hash;
}

namespace {

Result<void, std::string> verify_signed_bytes(const MinisignPublicKey& key, const MinisignSignature& signature,
                                              const unsigned char* bytes, std::size_t length) {
  if (crypto_sign_verify_detached(signature.signature.data(), bytes, length, key.key.data()) != 0) {
    return err(std::string("подпись обновления не сходится"));
  }
  return {};
}

}  // namespace

Result<void, std::string> verify_minisign_hash(const MinisignPublicKey& key, const MinisignSignature& signature,
                                               const std::array<std::uint8_t, 64>& hash) {
  // A legacy signature covers the message itself, never a hash of it.
  if (!signature.prehashed) return err(std::string("подпись обновления не сходится"));
  return verify_signed_bytes(key, signature, hash.data(), hash.size());
}

Result<void, std::string> verify_minisign_message(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                  std::string_view message) {
  if (signature.prehashed) {
    MinisignHash hash;
    hash.update(message);
    return verify_minisign_hash(key, signature, hash.finish());
  }
  return verify_signed_bytes(key, signature, reinterpret_cast<const unsigned char*>(message.data()), message.size());
}

Result<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view base64OfSignatureFile,
                                          std::string_view message) {
  auto signature = read_minisign_signature(key, base64OfSignatureFile);
  if (!signature) return err(std::move(signature).error());
  return verify_minisign_message(key, *signature, message);
}

}  // namespace velmora
