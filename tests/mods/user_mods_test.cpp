#include <gtest/gtest.h>

#include "game/game_test_support.h"
#include "mods/clear_cache.h"
#include "mods/mod_archive_support.h"
#include "mods/optional_mod.h"
#include "mods/user_mods.h"
#include "mods/user_mods_commands.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

const CommandError kGameRunning{"game_running", "Закройте Vintage Story и попробуйте снова"};

CommandError user_mods(std::string message) { return {"user_mods", std::move(message)}; }

class UserMods : public ::testing::Test {
 protected:
  test::GameFixture fixture;
  AppState& app = fixture.app();
  fs::path userMods = app.folders.userMods();
  fs::path sources = fixture.root() / "downloads";

  fs::path source(const std::string& file, const std::string& modInfo) {
    test::write_mod(sources / file, modInfo);
    return sources / file;
  }
  Result<Json> add(const fs::path& file) {
    fixture.shell().set_pick_answer(file);
    return add_user_mod(app, fixture.shell());
  }
  // file -> scope of every listed row, and the rows themselves.
  static std::vector<std::string> rows(const Json& view) {
    std::vector<std::string> out;
    for (const Json& row : view["mods"]) out.push_back(row["scope"].get<std::string>() + "/" + row["file"].get<std::string>());
    return out;
  }
  Json view() { return user_mods_view(app); }
};

TEST_F(UserMods, ListingWithoutAnyFolderShowsScopesAndTheCatalogAndCreatesNothing) {
  const Json listed = view();
  EXPECT_EQ(listed["mods"], Json::array());
  EXPECT_EQ(listed["scopes"], Json::parse(R"([["all","Оба сервера"],["main","Игровой сервер"],["test","Тестовый сервер"]])"));
  ASSERT_EQ(listed["optional"].size(), 1u);
  EXPECT_EQ(listed["optional"][0]["id"], "hitchlog");
  EXPECT_EQ(listed["optional"][0]["steps"].size(), 5u);
  EXPECT_EQ(listed["optional"][0]["installed"], false);
  EXPECT_FALSE(fs::exists(userMods));

  test::AppFixture dispatched;
  const Json answer = dispatched.call_ok("list_user_mods");
  EXPECT_EQ(answer["scopes"], listed["scopes"]);
}

TEST_F(UserMods, ListsEveryScopeWithRecordsAndServerBuildMatches) {
  test::write_mod(userMods / "all" / "Shared.zip", test::mod_info_text("SharedMod", "Общий", "1.0"));
  test::write_text(userMods / "all" / "broken.zip", "not a zip");
  test::write_zip(userMods / "all" / "empty.zip", {{"readme.txt", "hi"}});
  test::write_text(userMods / "all" / "readme.txt", "not listed");
  test::write_text(userMods / "all" / "left.zip.part", "not listed");
  fs::create_directories(userMods / "all" / "folder.zip");
  fs::create_directory_symlink(fixture.root(), userMods / "all" / "linked-folder.zip");
  test::write_mod(userMods / "main" / "Main.zip", test::mod_info_text("mainmod"));
  test::write_mod(userMods / "test" / "Test.zip", test::mod_info_text("SHAREDMOD"));
  test::write_mod(userMods / "test" / "Other.zip", test::mod_info_text("mainmod"));
  // The main server's build holds both mods, with other letter cases; the test server's build holds neither.
  test::write_mod(fixture.profile("main") / "Mods" / "a.zip", test::mod_info_text("sharedMOD"));
  test::write_mod(fixture.profile("main") / "Mods" / "b.zip", test::mod_info_text("MainMod"));
  test::write_mod(fixture.profile("test") / "Mods" / "c.zip", test::mod_info_text("unrelated"));

  const Json listed = view();
  EXPECT_EQ(rows(listed), (std::vector<std::string>{"all/Shared.zip", "all/broken.zip", "all/empty.zip",
                                                    "main/Main.zip", "test/Other.zip", "test/Test.zip"}));
  const auto row = [&](std::size_t i) { return listed["mods"][i]; };
  EXPECT_EQ(row(0)["info"], Json::parse(R"({"modId":"SharedMod","name":"Общий","version":"1.0","side":"client","requiredOnServer":false})"));
  EXPECT_EQ(row(0)["inServerBuild"], true);
  EXPECT_EQ(row(1)["info"], nullptr);
  EXPECT_EQ(row(1)["inServerBuild"], false);
  EXPECT_EQ(row(2)["info"], nullptr);
  EXPECT_EQ(row(3)["inServerBuild"], true);
  EXPECT_EQ(row(4)["inServerBuild"], false);  // the test server's build lacks it, the main one does not apply
  EXPECT_EQ(row(5)["inServerBuild"], false);
}

TEST_F(UserMods, AddPutsANewVersionWhereTheOldOneLiesAndReplacesIt) {
  test::write_mod(userMods / "main" / "Forge-1.0.zip", test::mod_info_text("forge", "Кузня", "1.0"));
  test::write_mod(userMods / "all" / "Same.zip", test::mod_info_text("same", "", "1.0"));

  auto added = add(source("Forge-2.0.zip", test::mod_info_text("FORGE", "Кузня", "2.0")));
  ASSERT_TRUE(added) << added.error().message;
  auto replaced = add(source("Same.zip", test::mod_info_text("same", "", "2.0")));
  ASSERT_TRUE(replaced) << replaced.error().message;
  auto fresh = add(source("Fresh.zip", test::mod_info_text("fresh")));
  ASSERT_TRUE(fresh);

  EXPECT_EQ(rows(*fresh), (std::vector<std::string>{"all/Fresh.zip", "all/Same.zip", "main/Forge-2.0.zip"}));
  EXPECT_EQ((*fresh)["mods"][1]["info"]["version"], "2.0");
  EXPECT_EQ((*fresh)["mods"][2]["info"]["version"], "2.0");
  EXPECT_FALSE(fs::exists(userMods / "main" / "Forge-2.0.zip.part"));
  EXPECT_TRUE(fs::exists(sources / "Forge-2.0.zip"));  // the player's source file stays
}

TEST_F(UserMods, AddRefusalsLeaveEverythingAsItWas) {
  test::write_mod(userMods / "all" / "Keep.zip", test::mod_info_text("keep"));
  test::write_text(sources / "notes.txt", "text");
  test::write_text(sources / "fake.zip", "text");
  const struct {
    fs::path file;
    std::string message;
  } cases[] = {
      {sources / "notes.txt", "Нужен файл мода в формате .zip"},
      {sources / "fake.zip", "Это не архив мода"},
      {source("Bare.zip", "{}"), "Bare должен стоять и на сервере, отдельно у игрока он работать не будет"},
      {source("Tool.zip", test::mod_info_text("tool", "Серверный инструмент", "", "Server")),
       "Серверный инструмент работает только на сервере, у игрока он не нужен"},
      {source("Keep2.zip", R"({modid: "keep", requiredOnServer: "false"})"),
       "Keep2 должен стоять и на сервере, отдельно у игрока он работать не будет"},
      {sources / "missing.zip", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto answer = add(c.file);
    ASSERT_FALSE(answer) << c.file;
    EXPECT_EQ(answer.error(), user_mods(c.message));
    EXPECT_EQ(rows(view()), std::vector<std::string>{"all/Keep.zip"});
  }
}

TEST_F(UserMods, AddCancelledChangesNothingAndAFailedAddKeepsTheOldVersion) {
  test::write_mod(userMods / "main" / "Forge-1.0.zip", test::mod_info_text("forge"));
  fixture.shell().set_pick_answer(std::nullopt);
  auto cancelled = add_user_mod(app, fixture.shell());
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(rows(*cancelled), std::vector<std::string>{"main/Forge-1.0.zip"});

  // The final name is taken by a folder, so the rename fails: the old version must survive.
  test::write_text(userMods / "main" / "Forge-2.0.zip" / "inside", "x");
  auto failed = add(source("Forge-2.0.zip", test::mod_info_text("forge", "", "2.0")));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "user_mods");
  EXPECT_TRUE(fs::exists(userMods / "main" / "Forge-1.0.zip"));
  EXPECT_FALSE(fs::exists(userMods / "main" / "Forge-2.0.zip.part"));
}

TEST_F(UserMods, AddNeverWritesThroughAPlantedLink) {
  const fs::path outside = fixture.root() / "outside.txt";
  test::write_text(outside, "precious");
  fs::create_directories(userMods / "all");
  fs::create_symlink(outside, userMods / "all" / "New.zip.part");
  ASSERT_TRUE(add(source("New.zip", test::mod_info_text("new"))));
  EXPECT_EQ(test::read_text(outside), "precious");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(userMods / "all" / "New.zip")));
}

TEST_F(UserMods, MoveAndRemoveStayInsideTheUserModsFolder) {
  test::write_mod(userMods / "all" / "A.zip", test::mod_info_text("a"));
  test::write_mod(userMods / "main" / "B.zip", test::mod_info_text("b"));
  test::write_mod(userMods / "test" / "B.zip", test::mod_info_text("b2"));
  const fs::path outside = fixture.root() / "victim.zip";
  test::write_text(outside, "precious");
  fs::create_symlink(outside, userMods / "all" / "Link.zip");

  auto moved = move_user_mod(app, "A.zip", "all", "test");
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(rows(*moved), (std::vector<std::string>{"all/Link.zip", "main/B.zip", "test/A.zip", "test/B.zip"}));
  auto itself = move_user_mod(app, "A.zip", "test", "test");
  ASSERT_TRUE(itself);
  EXPECT_EQ(rows(*itself), rows(*moved));
  EXPECT_EQ(move_user_mod(app, "B.zip", "main", "test").error(),
            user_mods("В этой папке уже есть мод с таким именем файла"));
  EXPECT_TRUE(fs::exists(userMods / "main" / "B.zip"));
  EXPECT_EQ(move_user_mod(app, "Gone.zip", "main", "all").error(),
            user_mods("No such file or directory"));

  const std::string badFiles[] = {"../victim.zip", outside.string(), "..\\victim.zip", std::string("A.zip\0x", 7), ""};
  for (const std::string& file : badFiles) {
    EXPECT_EQ(remove_user_mod(app, file, "all").error(), user_mods(std::string(kNoSuchMod))) << file;
    EXPECT_EQ(move_user_mod(app, file, "all", "test").error(), user_mods(std::string(kNoSuchMod)));
  }
  const std::string badScopes[] = {"../user-mods/test", "nowhere", "", "/", "test/..", "ALL"};
  for (const std::string& scope : badScopes) {
    EXPECT_EQ(remove_user_mod(app, "A.zip", scope).error(), user_mods(std::string(kNoSuchMod)))
        << scope;
    EXPECT_EQ(move_user_mod(app, "A.zip", scope, "all").error(), user_mods(std::string(kNoSuchMod)));
    EXPECT_EQ(move_user_mod(app, "A.zip", "test", scope).error(),
              user_mods(std::string(kNoSuchMod)));
  }
  EXPECT_TRUE(fs::exists(userMods / "test" / "A.zip"));
  EXPECT_EQ(test::read_text(outside), "precious");

  // Removing a link removes the link only.
  auto removed = remove_user_mod(app, "Link.zip", "all");
  ASSERT_TRUE(removed);
  EXPECT_EQ(test::read_text(outside), "precious");
  ASSERT_TRUE(remove_user_mod(app, "A.zip", "test"));
  EXPECT_EQ(remove_user_mod(app, "A.zip", "test").error(), user_mods("No such file or directory"));
  EXPECT_EQ(rows(view()), (std::vector<std::string>{"main/B.zip", "test/B.zip"}));
}

TEST_F(UserMods, OptionalModInstallsOnceAndReplacesItselfWhereItLies) {
  auto first = install_optional_mod(app, "hitchlog");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(rows(*first), std::vector<std::string>{"all/VelmoraHitchLog.zip"});
  EXPECT_EQ((*first)["mods"][0]["info"]["modId"], "velmorahitchlog");
  EXPECT_EQ((*first)["mods"][0]["info"]["side"], "client");
  EXPECT_EQ((*first)["optional"][0]["installed"], true);
  EXPECT_EQ(test::read_text(userMods / "all" / "VelmoraHitchLog.zip"), std::string(optional_mod_payload()));
  EXPECT_FALSE(fs::exists(userMods / ".optional"));

  ASSERT_TRUE(move_user_mod(app, "VelmoraHitchLog.zip", "all", "main"));
  auto again = install_optional_mod(app, "hitchlog");
  ASSERT_TRUE(again);
  EXPECT_EQ(rows(*again), std::vector<std::string>{"main/VelmoraHitchLog.zip"});
  EXPECT_FALSE(fs::exists(userMods / ".optional"));
  EXPECT_EQ(install_optional_mod(app, "other").error(), user_mods("Такого мода нет"));
}

TEST_F(UserMods, ClearCacheDeletesRealCacheFoldersAndCountsTheirBytes) {
  auto nothing = clear_cache(app);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, 0);

  test::write_text(app.folders.thumbnails() / "a.jpg", std::string(1000, 'a'));
  test::write_text(fixture.profile("main") / "Cache" / "unpack" / "deep" / "b.bin", std::string(250, 'b'));
  test::write_text(fixture.profile("main") / ".mods-download" / "part.zip", std::string(30, 'c'));
  test::write_text(fixture.profile("main") / "Mods" / "kept.zip", "kept");
  const fs::path elsewhere = fixture.root() / "elsewhere";
  test::write_text(elsewhere / "big.bin", std::string(5000, 'd'));
  fs::create_directories(fixture.profile("test"));
  fs::create_directory_symlink(elsewhere, fixture.profile("test") / "Cache");
  fs::create_symlink(elsewhere / "big.bin", fixture.profile("main") / "Cache" / "link");  // counted by its own size
  test::write_text(fixture.profile("test") / ".mods-download", "a file, not a folder");

  auto freed = clear_cache(app);
  ASSERT_TRUE(freed) << freed.error().message;
  EXPECT_EQ(*freed, 1000 + 250 + 30 + (elsewhere / "big.bin").string().size());
  EXPECT_FALSE(fs::exists(app.folders.thumbnails()));
  EXPECT_FALSE(fs::exists(fixture.profile("main") / "Cache"));
  EXPECT_FALSE(fs::exists(fixture.profile("main") / ".mods-download"));
  EXPECT_TRUE(fs::exists(fixture.profile("main") / "Mods" / "kept.zip"));
  EXPECT_TRUE(fs::is_symlink(fixture.profile("test") / "Cache"));
  EXPECT_EQ(fs::file_size(elsewhere / "big.bin"), 5000u);
  EXPECT_TRUE(fs::is_regular_file(fixture.profile("test") / ".mods-download"));
}

TEST_F(UserMods, EveryChangingCommandRefusesWhileAGameRuns) {
  test::write_mod(userMods / "all" / "A.zip", test::mod_info_text("a"));
  test::write_text(app.folders.thumbnails() / "a.jpg", "thumb");
  const fs::path newMod = source("New.zip", test::mod_info_text("new"));
  fixture.install_game(R"({"game": {"runForever": true}})");
  test::OutsideGame game(fixture.game_folder(), fixture.root() / "outside");

  fixture.shell().set_pick_answer(newMod);
  EXPECT_EQ(add_user_mod(app, fixture.shell()).error(), kGameRunning);
  EXPECT_EQ(move_user_mod(app, "A.zip", "all", "main").error(), kGameRunning);
  EXPECT_EQ(remove_user_mod(app, "A.zip", "all").error(), kGameRunning);
  EXPECT_EQ(install_optional_mod(app, "nope").error(), kGameRunning);
  EXPECT_EQ(clear_cache(app).error(), kGameRunning);
  EXPECT_EQ(fixture.shell().event_names(), std::vector<std::string>{});  // no dialog was shown
  EXPECT_EQ(rows(view()), std::vector<std::string>{"all/A.zip"});
  EXPECT_TRUE(fs::exists(app.folders.thumbnails() / "a.jpg"));
}

}  // namespace
}  // namespace velmora
