#pragma once

#include <sodium/crypto_generichash.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora {

// A minisign public key: the key id (8 bytes, as stored) and the Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the base64 of a public key file ("untrusted comment: ..." then the key line), as the deployment gives it.
Result<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64OfKeyFile);

// A signature file whose key id is the key's and whose trusted comment the global signature vouches for; the
// message itself is not checked yet. The untrusted comment is never read.
struct MinisignSignature {
  bool prehashed = true;  // "ED" signs the BLAKE2b-512 hash of the message, "Ed" the message itself
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;
};

// Reads the base64 of a signature file and checks everything in it that does not need the message.
Result<MinisignSignature, std::string> read_minisign_signature(const MinisignPublicKey& key,
                                                               std::string_view base64OfSignatureFile);

// The BLAKE2b-512 hash a prehashed signature signs, fed with the message piece by piece as it arrives.
class MinisignHash {
 public:
  MinisignHash();
  void update(std::string_view piece);
  std::array<std::uint8_t, 64> finish();

 private:
  crypto_generichash_state state_;
};

// Checks a signature read above against the hash of the message (prehashed) or the message itself (legacy);
// exactly one of the two is given, as the signature's algorithm asks.
Result<void, std::string> verify_minisign_hash(const MinisignPublicKey& key, const MinisignSignature& signature,
                                               const std::array<std::uint8_t, 64>& hash);
Result<void, std::string> verify_minisign_message(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                  std::string_view message);

// All of the above for a message in memory. The error says which check failed.
Result<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view base64OfSignatureFile,
                                          std::string_view message);

}  // namespace velmora
