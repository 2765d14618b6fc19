#include <cstddef>
#include <cstdint>
#include <string_view>

#include "site/minisign.h"

// Any bytes as the base64 of a signature file, and as a public key: never accepted for a message they did not sign.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const auto key = velmora::parse_minisign_public_key(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTYzMUI3RUZGMUI5RThDClJXU01uaHYvZmh0akJTTVpXRjljWFY2UVV2eElNK0hFREM0aEM3TXhwQVpBdCttWWlsS3FLL3kxCg==");
  if (!key) __builtin_trap();
  if (velmora::verify_minisign(*key, text, "the launcher package")) __builtin_trap();
  (void)velmora::parse_minisign_public_key(text);
  return 0;
}
