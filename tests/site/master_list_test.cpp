/*
 * Tests `decode_master_list`, which reads a JSON body and calls a callback once for each element
 * of its top-level "data" array, passing only `serverIP`, `players` and `maxPlayers`. The body
 * comes either as text with a size cap or from a `BodySource` that fills buffers. The local
 * `decode` helper gathers the callback's entries in order and turns the result into either the
 * list or the decoder's error text. `normalise_game_address` is tested separately.
 */
#include "site/master_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Holds copies of the three fields, so the assertions can run after decoding has finished.
struct Seen {
  std::optional<std::string> serverIP;
  std::uint32_t players;
  std::uint32_t maxPlayers;
};

// `cap` defaults to the decoder's own limit, so only the cap test below passes a different one.
Result<std::vector<Seen>, std::string> decode(std::string_view text, std::size_t cap = kMasterListCap) {
  std::vector<Seen> seen;
  auto decoded = decode_master_list(
      text,
      [&](const MasterListEntry& entry) {
        seen.push_back({entry.serverIP ? std::optional<std::string>(*entry.serverIP) : std::nullopt, entry.players,
                        entry.maxPlayers});
      },
      cap);
  if (!decoded) return err(decoded.error());
  return seen;
}

// Members nested deeper are ignored, such as `mods[].players` and `after.data`. A null or missing
// `serverIP` gives nullopt, a missing count gives 0, and the string "+8" gives 8.
TEST(MasterListDecoding, KeepsTheThreeMembersOfEveryEntryInOrder) {
  auto seen = decode(R"({"status":"ok","data":[
      {"serverName":"a","players":3,"serverIP":"a:1","maxPlayers":9,"mods":[{"players":77}]},
      {"serverIP":null,"players":1},
      {},
      {"maxPlayers":"+8","serverIP":"b"}],"after":{"data":5}})");
  ASSERT_TRUE(seen) << seen.error();
  ASSERT_EQ(seen->size(), 4u);
  EXPECT_EQ((*seen)[0].serverIP, "a:1");
  EXPECT_EQ((*seen)[0].players, 3u);
  EXPECT_EQ((*seen)[0].maxPlayers, 9u);
  EXPECT_EQ((*seen)[1].serverIP, std::nullopt);
  EXPECT_EQ((*seen)[2].serverIP, std::nullopt);
  EXPECT_EQ((*seen)[2].players, 0u);
  EXPECT_EQ((*seen)[3].serverIP, "b");
  EXPECT_EQ((*seen)[3].maxPlayers, 8u);
}

TEST(MasterListDecoding, PlayerCountsConvertOnlyPlainIntegersAndDigitStrings) {
  // A JSON number counts only as a plain non-negative integer no larger than 4294967295.
  // Fractions, exponents, "-0" and overflow all give 0. A string may have one leading plus sign,
  // then digits only ("007" gives 7, "++12" gives 0). Every other type gives 0.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"12", 12},           {"0", 0},           {"4294967295", 4294967295u},
      {"4294967296", 0},    {"-1", 0},          {"-0", 0},
      {"12.0", 0},          {"1e2", 0},         {"1E2", 0},
      {"\"12\"", 12},       {"\"+12\"", 12},    {"\"007\"", 7},
      {"\"12a\"", 0},       {"\"++12\"", 0},    {"\"-12\"", 0},
      {"\" 12\"", 0},       {"\"\"", 0},        {"\"+\"", 0},
      {"\"4294967295\"", 4294967295u},          {"\"4294967296\"", 0},
      {"\"99999999999999999999999\"", 0},       {"1e300", 0},
      {"null", 0},          {"true", 0},        {"[12]", 0},
      {"{\"n\":12}", 0},    {"18446744073709551616", 0},
  };
  for (const auto& [players, expected] : cases) {
    // Each case is spliced in as the raw JSON value of `players`.
    const std::string text = std::string(R"({"data":[{"serverIP":"x","players":)") + players + "}]}";
    auto seen = decode(text);
    // A `players` value of the wrong type never fails the whole list, unlike a `serverIP` of the
    // wrong type.
    ASSERT_TRUE(seen) << players << ": " << seen.error();
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ((*seen)[0].players, expected) << players;
  }
}

TEST(MasterListDecoding, AnythingButTheListShapeFails) {
  // Failure cases: the top level is not an object, "data" is missing or not an array, an element
  // is not an object, `serverIP` is neither a string nor null, the text is cut short, or something
  // follows the document.
  const char* cases[] = {
      "",
      "not json",
      "[]",
      "{\"data\":{}}",
      "{\"data\":null}",
      "{\"status\":\"ok\"}",
      "{\"data\":[1]}",
      "{\"data\":[[]]}",
      "{\"data\":[{\"serverIP\":5}]}",
      "{\"data\":[{\"serverIP\":true}]}",
      "{\"data\":[{\"serverIP\":[\"a\"]}]}",
      "{\"data\":[{\"serverIP\":\"a\"}]",
      "{\"data\":[{\"serverIP\":\"a\"}]}{",
  };
  for (const char* text : cases) EXPECT_FALSE(decode(text)) << text;
  // The 19-byte view holds the 11-byte document, a NUL byte and "garbage". The NUL byte does not
  // end the input, so the bytes after it are trailing content.
  EXPECT_FALSE(decode(std::string_view("{\"data\":[]}\0garbage", 19)));
}

// The depth limit must stop 200,000 nested arrays inside an ignored member before the stack runs
// out, while 100 levels still decode.
TEST(MasterListDecoding, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const std::size_t depth = 200'000;
  std::string deep = R"({"data":[{"serverIP":"a","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}]}";
  EXPECT_FALSE(decode(deep));
  std::string fine = R"({"data":[{"serverIP":"a","x":)" + std::string(100, '[') + std::string(100, ']') + "}]}";
  auto seen = decode(fine);
  ASSERT_TRUE(seen) << seen.error();
  EXPECT_EQ(seen->size(), 1u);
}

TEST(MasterListDecoding, ABodyOverTheCapIsCutAndFails) {
  const std::string text = R"({"data":[{"serverIP":"a:1","players":1}]})";
  EXPECT_TRUE(decode(text, text.size()));
  // The cap includes its own size: a body of exactly `cap` bytes decodes, and one byte fewer
  // fails.
  EXPECT_FALSE(decode(text, text.size() - 1));
}

TEST(MasterListDecoding, ASourceFailureFailsTheList) {
  int calls = 0;
  // The first call writes the start of a document, and the second returns an error.
  BodySource failing = [&calls](std::span<char> buffer) -> Result<std::size_t, std::string> {
    if (calls++ == 0) {
      const std::string_view start = R"({"data":[{"serverIP":"a"},)";
      std::copy(start.begin(), start.end(), buffer.begin());
      return start.size();
    }
    return err(std::string("соединение оборвалось"));
  };
  auto decoded = decode_master_list(failing, [](const MasterListEntry&) {});
  ASSERT_FALSE(decoded);
  // The source's own message comes back unchanged, rather than an error about the unfinished
  // document.
  EXPECT_EQ(decoded.error(), "соединение оборвалось");
}

TEST(MasterListDecoding, AddressesWithoutAPortGetTheGamePort) {
  EXPECT_EQ(normalise_game_address("host"), "host:42420");
  EXPECT_EQ(normalise_game_address("host:9000"), "host:9000");
  // A port is added only when the address has no colon at all, so "::1" is kept as it is and an
  // empty address becomes ":42420".
  EXPECT_EQ(normalise_game_address("::1"), "::1");
  EXPECT_EQ(normalise_game_address(""), ":42420");
}

}  // namespace
}  // namespace velmora
