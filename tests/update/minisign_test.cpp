#include <gtest/gtest.h>

#include "site/minisign.h"
#include "update/update_support.h"

namespace velmora::test {
namespace {

// The signature file's lines, to build altered copies.
std::vector<std::string> signature_lines(const std::string& base64OfFile) {
  std::vector<std::string> lines;
  std::string text = unbase64(base64OfFile);
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string signature_file(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return base64(text);
}

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override { write_text(file_, message_); }

  TempFolder folder_;
  std::filesystem::path file_ = folder_.path() / "package.zip";
  std::string message_ = "the launcher package";
  SigningKey key_;
};

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfMinisignItself) {
  auto key = parse_minisign_public_key(key_.public_key());
  ASSERT_TRUE(key) << key.error();
  for (bool prehashed : {true, false}) {
    const std::string signature = key_.sign(file_, prehashed);
    EXPECT_EQ(unbase64(signature_lines(signature)[1]).substr(0, 2), prehashed ? "ED" : "Ed");
    auto verified = verify_minisign(*key, signature, message_);
    EXPECT_TRUE(verified) << (prehashed ? "ED: " : "Ed: ") << verified.error();
  }
}

TEST_F(Minisign, RefusesEveryAlteredSignatureOrMessage) {
  auto key = parse_minisign_public_key(key_.public_key());
  ASSERT_TRUE(key);
  const std::string prehashed = key_.sign(file_, true);
  const std::string legacy = key_.sign(file_, false);
  SigningKey otherKey;
  const std::string foreign = otherKey.sign(file_, true);

  auto with_signature_bytes = [](const std::string& signature, auto change) {
    auto lines = signature_lines(signature);
    std::string bytes = unbase64(lines[1]);
    change(bytes);
    lines[1] = base64(bytes);
    return signature_file(lines);
  };
  auto with_line = [](const std::string& signature, std::size_t index, const std::string& line) {
    auto lines = signature_lines(signature);
    lines[index] = line;
    return signature_file(lines);
  };

  struct Case {
    const char* what;
    std::string signature;
    std::string message;
    std::string error;
  };
  const Case cases[] = {
      {"a changed byte of the package", prehashed, "the launcher packagE", "подпись обновления не сходится"},
      {"a truncated package", prehashed, message_.substr(0, 10), "подпись обновления не сходится"},
      {"a signature by another key", foreign, message_, "обновление подписано другим ключом"},
      {"the right key with another key id",
       with_signature_bytes(prehashed, [](std::string& b) { b[2] ^= 1; }), message_,
       "обновление подписано другим ключом"},
      {"a prehashed signature claimed raw", with_signature_bytes(prehashed, [](std::string& b) { b[1] = 'd'; }),
       message_, "подпись обновления не сходится"},
      {"a raw signature claimed prehashed", with_signature_bytes(legacy, [](std::string& b) { b[1] = 'D'; }), message_,
       "подпись обновления не сходится"},
      {"an unknown algorithm", with_signature_bytes(prehashed, [](std::string& b) { b[0] = 'X'; }), message_,
       "неизвестный алгоритм подписи обновления"},
      {"a tampered trusted comment", with_line(prehashed, 2, "trusted comment: version 9.9.9"), message_,
       "доверенный комментарий подписи обновления изменён"},
      {"a missing global signature", with_line(prehashed, 3, ""), message_, "подпись обновления повреждена"},
      {"not base64", "%%%", message_, "подпись обновления повреждена"},
      {"three lines", base64("untrusted comment: x\nAAAA\ntrusted comment: y\n"), message_,
       "подпись обновления повреждена"},
  };
  for (const Case& c : cases) {
    auto verified = verify_minisign(*key, c.signature, c.message);
    ASSERT_FALSE(verified) << c.what;
    EXPECT_EQ(verified.error(), c.error) << c.what;
  }
  // The untrusted comment is not signed and not read.
  EXPECT_TRUE(verify_minisign(*key, with_line(prehashed, 0, "untrusted comment: anything at all"), message_));
}

TEST_F(Minisign, RefusesMalformedPublicKeys) {
  const std::string good = unbase64(key_.public_key());
  const std::string keyLine = good.substr(good.find('\n') + 1);
  for (const std::string& text :
       {std::string("no newline"), keyLine, "untrusted comment: x\n" + base64("Ed" + std::string(39, 'k')) + "\n",
        "untrusted comment: x\n" + base64("ED" + std::string(40, 'k')) + "\n", good + "extra line\n"}) {
    EXPECT_FALSE(parse_minisign_public_key(base64(text))) << text;
  }
  EXPECT_FALSE(parse_minisign_public_key("not base64!"));
  // The deployment's own key is a well-formed key.
  EXPECT_EQ(key_.public_key().size(), 152u);
}

}  // namespace
}  // namespace velmora::test
