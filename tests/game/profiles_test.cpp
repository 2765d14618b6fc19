#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "game/client_settings_commands.h"
#include "game/client_settings_file.h"
#include "game/profiles.h"
#include "platform/file_roots.h"
#include "game_test_support.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

const std::filesystem::file_time_type kBase = std::filesystem::file_time_type::clock::now() - 1h;

void put_settings(const std::filesystem::path& folder, const std::string& text,
                  std::optional<std::filesystem::file_time_type> modified = std::nullopt,
                  const std::string& name = "clientsettings.json") {
  test::write_text(folder / name, text);
  if (modified) std::filesystem::last_write_time(folder / name, *modified);
}

ClientSettings read_json(const std::filesystem::path& file) { return ClientSettings::parse(test::read_text(file)); }

// A profile file that exists but cannot be read is the player's data all the same: it is never replaced by a seed.
TEST(ProfilePreparation, AProfileFileThatCannotBeReadFailsAndIsKept) {
  test::GameFixture fixture;
  const auto file = fixture.profile("main") / "clientsettings.json";
  std::filesystem::create_directories(fixture.profile("main"));
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "это не обычный файл"},
      {"a link to itself", [&] { std::filesystem::create_symlink(file, file); },
       std::error_code(platform::FileAccessError::link).message()},
      {"a link to the player's own settings", [&] {
         std::filesystem::create_directories(fixture.default_data());
         test::write_text(fixture.default_data() / "clientsettings.json", "{}");
         std::filesystem::create_symlink(fixture.default_data() / "clientsettings.json", file);
       },
       std::error_code(platform::FileAccessError::link).message()},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    c.arrange();
    auto prepared = test::prepare_profile_locked(fixture.app(), "main", "clientsettings.json");
    ASSERT_FALSE(prepared.ok()) << c.name;
    EXPECT_EQ(prepared.error().message(), c.message) << c.name;
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << c.name;

    const EncodedAnswer answer =
        encode_answer(Answer(set_client_setting(fixture.app(), "bloom", false, false)));
    EXPECT_EQ(answer.json, to_compact_json(Json{{"code", "io"}, {"message", c.message}})) << c.name;
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << c.name;
  }
}

TEST(ProfilePreparation, FirstLaunchSeedsFromTheGameDefaultDataFolder) {
  test::GameFixture fixture;
  put_settings(fixture.default_data(), R"({
    "stringSettings": {"sessionkey": "k", "sessionsignature": "s", "playeruid": "u", "playername": "Ёж",
                       "useremail": "e@x", "language": "ru"},
    "intSettings": {"viewDistance": 512},
    "stringListSettings": {"disabledMods": ["a"], "modPaths": ["old"], "other": ["kept"]},
    "zeta": 1.0,
    "Alpha": true
  })");

  auto prepared = test::prepare_profile_locked(fixture.app(), "main", "clientsettings.json");
  ASSERT_TRUE(prepared.ok()) << prepared.error().message();
  const std::filesystem::path profile = fixture.profile("main");
  EXPECT_EQ(*prepared, profile);

  ClientSettings expected = read_json(fixture.default_data() / "clientsettings.json");
  expected["stringListSettings"]["disabledMods"] = ClientSettings::array();
  expected["stringListSettings"]["modPaths"] = {"Mods", (profile / "Mods").string(),
                                                (fixture.app().folders.userMods() / "all").string(),
                                                (fixture.app().folders.userMods() / "main").string()};
  EXPECT_EQ(test::read_text(profile / "clientsettings.json"), settings_file_text(expected));
  EXPECT_TRUE(std::filesystem::is_directory(profile / "Mods"));
  EXPECT_TRUE(std::filesystem::is_directory(fixture.app().folders.userMods() / "all"));
  EXPECT_TRUE(std::filesystem::is_directory(fixture.app().folders.userMods() / "main"));
}

TEST(ProfilePreparation, LaterRunsForceModPathsKeepDisabledModsAndReseedADamagedFile) {
  test::GameFixture fixture;
  put_settings(fixture.default_data(), R"({"intSettings": {"viewDistance": 512}})");
  const std::filesystem::path profile = fixture.profile("test");
  ASSERT_TRUE(test::prepare_profile_locked(fixture.app(), "test", "clientsettings.json").ok());

  ClientSettings edited = read_json(profile / "clientsettings.json");
  const ClientSettings forcedPaths = edited["stringListSettings"]["modPaths"];
  edited["stringListSettings"]["modPaths"] = {"elsewhere"};
  edited["stringListSettings"]["disabledMods"] = {"somemod"};
  edited["intSettings"]["viewDistance"] = 128;
  put_settings(profile, edited.dump());
  ASSERT_TRUE(test::prepare_profile_locked(fixture.app(), "test", "clientsettings.json").ok());
  ClientSettings again = read_json(profile / "clientsettings.json");
  EXPECT_EQ(again["stringListSettings"]["modPaths"], forcedPaths);
  EXPECT_EQ(again["stringListSettings"]["disabledMods"], ClientSettings({"somemod"}));
  EXPECT_EQ(again["intSettings"]["viewDistance"], 128);

  put_settings(profile, "{\"intSettings\": ");
  ASSERT_TRUE(test::prepare_profile_locked(fixture.app(), "test", "clientsettings.json").ok());
  ClientSettings reseeded = read_json(profile / "clientsettings.json");
  EXPECT_EQ(reseeded["intSettings"]["viewDistance"], 512);
  EXPECT_EQ(reseeded["stringListSettings"]["disabledMods"], ClientSettings::array());
}

// The game can leave its settings damaged (cut short, NUL-filled, empty): the file is kept under a name of its own
// before anything is written, and the profile starts from the game's own backup beside it when that parses.
TEST(ProfilePreparation, ADamagedSettingsFileIsKeptAndTheGamesBackupSeedsTheProfile) {
  struct Case {
    const char* name;
    std::string damaged;
    std::optional<std::string> backup;
    int expectedViewDistance;
  };
  const Case cases[] = {
      {"cut, with a backup", R"({"intSettings": {"viewDistance": 3)", R"({"intSettings": {"viewDistance": 96}})", 96},
      {"NUL-filled, with a backup", std::string(64, '\0'), R"({"intSettings": {"viewDistance": 96}})", 96},
      {"empty, with a damaged backup", "", "{\"intSettings\"", 512},
      {"empty, without a backup", "", std::nullopt, 512},
  };
  for (const Case& c : cases) {
    test::GameFixture fixture;
    put_settings(fixture.default_data(), R"({"intSettings": {"viewDistance": 512}})");
    const std::filesystem::path profile = fixture.profile("main");
    std::filesystem::create_directories(profile);
    put_settings(profile, c.damaged);
    if (c.backup) put_settings(profile, *c.backup, std::nullopt, "clientsettings.bkp");

    auto prepared = test::prepare_profile_locked(fixture.app(), "main", "clientsettings.json");
    ASSERT_TRUE(prepared.ok()) << c.name << ": " << prepared.error().message();
    EXPECT_EQ(read_json(profile / "clientsettings.json")["intSettings"]["viewDistance"], c.expectedViewDistance)
        << c.name;
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(profile)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("clientsettings.json.damaged-")) kept.push_back(name);
    }
    ASSERT_EQ(kept.size(), 1u) << c.name;
    EXPECT_EQ(test::read_text(profile / kept[0]), c.damaged) << c.name;
    if (c.backup) {
      EXPECT_EQ(test::read_text(profile / "clientsettings.bkp"), *c.backup) << c.name;
    }
  }
}

// The profile's settings carry the sign-in: only the player may read them, whatever the umask.
TEST(ProfilePreparation, TheProfilesSettingsAreOwnerOnly) {
  test::GameFixture fixture;
  const mode_t old = ::umask(022);
  put_settings(fixture.default_data(), R"({"stringSettings": {"sessionkey": "k", "mptoken": "t"}})");
  ASSERT_TRUE(test::prepare_profile_locked(fixture.app(), "main", "clientsettings.json").ok());
  ::umask(old);
  struct stat status {};
  ASSERT_EQ(::stat((fixture.profile("main") / "clientsettings.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(fixture.profile("main").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0077, 0u);
}

TEST(ProfilePreparation, SeedsAnEmptyObjectWithoutDefaultSettings) {
  test::GameFixture fixture;
  put_settings(fixture.default_data(), "[\"not an object\"]");
  ASSERT_TRUE(test::prepare_profile_locked(fixture.app(), "main", "clientsettings.json").ok());
  ClientSettings seeded = read_json(fixture.profile("main") / "clientsettings.json");
  EXPECT_EQ(seeded.size(), 1u);
  EXPECT_EQ(seeded["stringListSettings"].size(), 2u);
}

TEST(ProfilePreparation, UsesTheGivenFileNameForSeedAndProfile) {
  test::GameFixture fixture;
  put_settings(fixture.default_data(), R"({"intSettings": {"plain": 1}})");
  put_settings(fixture.default_data(), R"({"intSettings": {"fplay": 2}})", std::nullopt, "fplayclientsettings.json");
  ASSERT_TRUE(test::prepare_profile_locked(fixture.app(), "main", "fplayclientsettings.json").ok());
  EXPECT_EQ(read_json(fixture.profile("main") / "fplayclientsettings.json")["intSettings"],
            ClientSettings::parse(R"({"fplay": 2})"));
  EXPECT_FALSE(std::filesystem::exists(fixture.profile("main") / "clientsettings.json"));
}

TEST(ProfilePreparation, FolderFailuresStopBeforeTheSettingsAreWritten) {
  {
    test::GameFixture fixture;
    test::write_text(fixture.app().folders.profiles(), "a file where the profiles folder belongs");
    auto prepared = test::prepare_profile_locked(fixture.app(), "main", "clientsettings.json");
    ASSERT_FALSE(prepared.ok());
    EXPECT_FALSE(std::filesystem::exists(fixture.app().folders.userMods()));
  }
  {
    test::GameFixture fixture;
    test::write_text(fixture.app().folders.userMods(), "a file where the user mods folder belongs");
    auto prepared = test::prepare_profile_locked(fixture.app(), "main", "clientsettings.json");
    ASSERT_FALSE(prepared.ok());
    EXPECT_TRUE(std::filesystem::is_directory(fixture.profile("main") / "Mods"));
    EXPECT_FALSE(std::filesystem::exists(fixture.profile("main") / "clientsettings.json"));
  }
}

// One data folder's settings for the sign-in cases: its stringSettings and its file time, or no file at all.
struct Candidate {
  const char* stringSettings = nullptr;
  std::chrono::seconds modified{};
};

struct SignInCase {
  const char* name;
  Candidate defaultData;
  Candidate otherProfile;  // the "test" server's profile
  Candidate profile;       // the "main" server's profile, the one prepared
  const char* expected;    // the prepared profile's stringSettings
};

TEST(ProfilePreparation, SignInCarriedOverFromTheNewestCompleteCandidate) {
  const SignInCase cases[] = {
      {"newest other profile wins",
       {R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d"})", 100s},
       {R"({"sessionkey":"ak","sessionsignature":"as","playeruid":"a","playername":"A","mptoken":"at"})", 200s},
       {R"({"sessionkey":"pk","sessionsignature":"ps","playeruid":"p","useremail":"p@x","own":"kept"})", 150s},
       R"({"sessionkey":"ak","sessionsignature":"as","playeruid":"a","playername":"A","mptoken":"at","own":"kept"})"},
      {"equal times: default data folder before other profiles",
       {R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d"})", 100s},
       {R"({"sessionkey":"ak","sessionsignature":"as","playeruid":"a"})", 100s},
       {R"({"sessionkey":"pk","sessionsignature":"ps","playeruid":"p"})", 50s},
       R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d"})"},
      {"equal times: other profiles before the profile itself",
       {},
       {R"({"sessionkey":"ak","sessionsignature":"as","playeruid":"a"})", 100s},
       {R"({"sessionkey":"pk","sessionsignature":"ps","playeruid":"p","entitlements":"vip"})", 100s},
       R"({"sessionkey":"ak","sessionsignature":"as","playeruid":"a"})"},
      {"the profile itself newest: unchanged",
       {R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d","useremail":"d@x"})", 100s},
       {},
       {R"({"sessionkey":"pk","sessionsignature":"ps","playeruid":"p"})", 300s},
       R"({"sessionkey":"pk","sessionsignature":"ps","playeruid":"p"})"},
      {"an empty playeruid is never chosen",
       {R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d"})", 100s},
       {R"({"sessionkey":"ak","sessionsignature":"as","playeruid":""})", 900s},
       {R"({"own":"kept"})", 50s},
       R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d","own":"kept"})"},
      {"members the newest lacks or holds as non-text are removed",
       {R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d","playername":7})", 100s},
       {},
       {R"({"sessionkey":"pk","sessionsignature":"ps","playeruid":"p","playername":"P","useremail":"p@x"})", 50s},
       R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d"})"},
      {"no complete sign-in anywhere: unchanged",
       {R"({"sessionkey":"dk","playeruid":"d"})", 100s},
       {R"({"sessionkey":"ak","sessionsignature":"as","playeruid":7})", 200s},
       {R"({"sessionsignature":"ps","useremail":"p@x"})", 50s},
       R"({"sessionsignature":"ps","useremail":"p@x"})"},
      {"a new profile takes the default folder's own sign-in",
       {R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d","mptoken":"dt"})", 100s},
       {R"({"sessionkey":"ak","sessionsignature":"as","playeruid":"a"})", 50s},
       {},
       R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d","mptoken":"dt"})"},
      {"a new profile takes a newer sign-in than the one it was seeded with",
       {R"({"sessionkey":"dk","sessionsignature":"ds","playeruid":"d","useremail":"d@x"})", 100s},
       {R"({"sessionkey":"ak","sessionsignature":"as","playeruid":"a"})", 200s},
       {},
       R"({"sessionkey":"ak","sessionsignature":"as","playeruid":"a"})"},
  };
  for (const SignInCase& c : cases) {
    test::GameFixture fixture;
    const auto place = [](const std::filesystem::path& folder, const Candidate& candidate) {
      if (!candidate.stringSettings) return;
      put_settings(folder, std::string(R"({"stringSettings":)") + candidate.stringSettings + "}",
                   kBase + candidate.modified);
    };
    place(fixture.default_data(), c.defaultData);
    place(fixture.profile("test"), c.otherProfile);
    place(fixture.profile("main"), c.profile);

    ASSERT_TRUE(test::prepare_profile_locked(fixture.app(), "main", "clientsettings.json").ok()) << c.name;
    EXPECT_EQ(read_json(fixture.profile("main") / "clientsettings.json")["stringSettings"],
              ClientSettings::parse(c.expected))
        << c.name;
  }
}

}  // namespace
}  // namespace velmora
