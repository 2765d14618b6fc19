#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmora {

// A minisign public key: the key id (8 bytes, as stored) and the Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the base64 of a public key file ("untrusted comment: ..." then the key line), as the deployment gives it.
Result<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64OfKeyFile);

// Checks `message` against the base64 of a signature file: the algorithm ("Ed" signs the bytes, "ED" their
// BLAKE2b-512 hash), the key id, the signature, and the global signature over the signature and the trusted comment.
// The untrusted comment is never read. The error says which check failed.
Result<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view base64OfSignatureFile,
                                          std::string_view message);

}  // namespace velmora
