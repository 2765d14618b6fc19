#include <gtest/gtest.h>

#include <sstream>

#include "base/json.h"
#include "site/site_fixture.h"
#include "support/app_fixture.h"
#include "update/update_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// velmora --check-deployment FILE as an admin runs it, over scratch folders.
class CheckDeployment : public ::testing::Test {
 protected:
  test::ProcessOutcome check(const fs::path& file, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"--check-deployment", file.string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return test::run_launcher(arguments, {"XDG_CONFIG_HOME=" + (root_.path() / "config").string(),
                                          "XDG_DATA_HOME=" + (root_.path() / "data").string(),
                                          "XDG_STATE_HOME=" + (root_.path() / "state").string(),
                                          "VELMORA_DEPLOYMENT="});
  }
  fs::path write_deployment(const Json& values) {
    const fs::path file = root_.path() / "deployment.json";
    test::write_text(file, values.dump());
    return file;
  }

  test::TempFolder root_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that do not start with "ok".
std::vector<std::string> failures(const std::string& out) {
  std::vector<std::string> failed;
  for (const std::string& line : lines_of(out)) {
    if (!line.starts_with("ok ")) failed.push_back(line);
  }
  return failed;
}

TEST_F(CheckDeployment, TheSubstituteSiteHealthyAndWithEachFault) {
  test::SubstituteSite site;
  const std::string archive = "/mods/download/Duskmere-mods.zip";
  const struct {
    const char* what;
    Json fault;  // null: the site as it starts
    const char* failing;
  } cases[] = {
      {"healthy", nullptr, nullptr},
      {"news list fails", {{"path", "/articles/api/list"}, {"status", 500}}, "нет  новости: "},
      {"news list without articles", {{"path", "/articles/api/list"}, {"body", R"({"ok":true})"}}, "нет  новости: "},
      {"wiki index fails", {{"path", "/wiki/api/index"}, {"status", 503}}, "нет  вики: "},
      {"rules missing", {{"path", "/rules"}, {"status", 404}}, "нет  правила: "},
      {"map not framable", {{"path", "/map"}, {"headers", {{"Content-Security-Policy", "frame-ancestors 'self'"}}}},
       "нет  карта: "},
      {"archive without Content-Range", {{"path", archive}, {"noContentRange", true}}, "нет  архив модов «main»: "},
      {"archive ignores ranges", {{"path", archive}, {"ignoreRange", true}}, "нет  архив модов «main»: "},
      {"archive gone", {{"path", archive}, {"status", 404}}, "нет  архив модов «main»: "},
      {"drive listing fails", {{"path", "/embeddedfolderview"}, {"status", 500}}, "нет  папка Google Диска «main»: "},
      {"drive gives a page, not the file", {{"path", "/download"}, {"html", true}}, "нет  папка Google Диска «main»: "},
      {"master list fails", {{"path", "/api/v1/servers/list"}, {"status", 502}}, "нет  список серверов игры: "},
      {"master list lacks the server", {{"path", "/api/v1/servers/list"}, {"body", R"({"status":"ok","data":[]})"}},
       "нет  список серверов игры: "},
      {"latest.json malformed", {{"path", "/launcher/latest.json"}, {"body", "{}"}}, "нет  обновления лаунчера: "},
  };
  for (const auto& c : cases) {
    site.reset();
    if (!c.fault.is_null()) site.add_fault(c.fault);
    const auto run = check(site.deployment_file());
    const auto failed = failures(run.out);
    if (!c.failing) {
      EXPECT_EQ(run.exitCode, 0) << c.what << '\n' << run.out << run.err;
      EXPECT_TRUE(failed.empty()) << c.what << '\n' << run.out;
      // One line for the file and one for each question the launcher asks.
      for (const char* name : {"файл: ", "новости: ", "вики: ", "правила: ", "карта: ", "архив модов «main»: ",
                               "папка Google Диска «main»: ", "архив модов «test»: ", "список серверов игры: ",
                               "обновления лаунчера: "}) {
        EXPECT_NE(run.out.find(std::string("ok   ") + name), std::string::npos) << name << '\n' << run.out;
      }
      continue;
    }
    EXPECT_EQ(run.exitCode, 1) << c.what << '\n' << run.out << run.err;
    ASSERT_EQ(failed.size(), 1u) << c.what << '\n' << run.out;
    EXPECT_TRUE(failed[0].starts_with(c.failing)) << c.what << '\n' << failed[0];
    // Each failure says what the launcher will do about it.
    EXPECT_NE(failed[0].find(" → "), std::string::npos) << c.what << '\n' << failed[0];
  }
}

TEST_F(CheckDeployment, ThePasswordArchiveIsCheckedWithTheStoredPassword) {
  test::SubstituteSite site({"--mods-password", "ключ"});
  test::write_text(root_.path() / "config" / "Velmora" / "settings.json", R"({"serverPasswords":{"test":"ключ"}})");
  auto run = check(site.deployment_file());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("ok   архив модов «test»: модов: "), std::string::npos) << run.out;

  test::write_text(root_.path() / "config" / "Velmora" / "settings.json", R"({"serverPasswords":{"test":"не тот"}})");
  run = check(site.deployment_file());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(failures(run.out).size(), 1u) << run.out;
  EXPECT_NE(run.out.find("нет  архив модов «test»: Сервер не принял пароль"), std::string::npos) << run.out;
}

// A signed release as scripts/release.sh lays it out, served by the site; the manifest is given with the site's
// origin once that is known.
TEST_F(CheckDeployment, TheReleaseAndItsSignature) {
  test::SigningKey key;
  const fs::path release = root_.path() / "release";
  const fs::path package = release / "velmora-9.1.0-linux-x86_64.zip";
  test::write_text(package, test::make_zip(test::launcher_tree("9.1.0")));
  const fs::path other = release / "other.zip";
  test::write_text(other, test::make_zip(test::launcher_tree("9.0.0")));
  test::write_text(release / "latest.json", "{}");
  test::SubstituteSite site({"--update-manifest", (release / "latest.json").string()});
  Json deployment = site.deployment();
  deployment["updatePublicKey"] = key.public_key();
  const fs::path file = write_deployment(deployment);

  const auto manifest = [&](const std::string& signature) {
    return Json{{"version", "9.1.0"},
                {"notes", ""},
                {"pub_date", "2026-01-01T00:00:00Z"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", site.origin() + "/launcher/files/" + package.filename().string()},
                    {"signature", signature}}}}}}
        .dump();
  };
  const struct {
    const char* what;
    std::string signature;
    bool passes;
  } cases[] = {
      {"signed", key.sign(package, true, "velmora 9.1.0 linux-x86_64"), true},
      {"signed for another version", key.sign(package, true, "velmora 9.0.0 linux-x86_64"), false},
      {"the signature of other bytes", key.sign(other, true, "velmora 9.1.0 linux-x86_64"), false},
      {"no signature at all", "", false},
  };
  for (const auto& c : cases) {
    site.reset();
    site.add_fault({{"path", "/launcher/latest.json"}, {"body", manifest(c.signature)}});
    const auto run = check(file);
    EXPECT_EQ(run.exitCode, c.passes ? 0 : 1) << c.what << '\n' << run.out;
    if (c.passes) {
      EXPECT_NE(run.out.find("ok   обновления лаунчера: latest.json: версия 9.1.0, пакет "), std::string::npos)
          << run.out;
    } else {
      ASSERT_EQ(failures(run.out).size(), 1u) << c.what << '\n' << run.out;
      EXPECT_TRUE(failures(run.out)[0].starts_with("нет  обновления лаунчера: ")) << run.out;
    }
  }
}

// Deployment files the launcher refuses at start: the check refuses them alike (exit 3), naming the problem.
TEST_F(CheckDeployment, RefusedFilesAndUsage) {
  const Json server = {{"id", "main"}, {"name", "A"}, {"address", "127.0.0.1:1"}, {"restricted", false}};
  const std::string keyLine = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
  const struct {
    const char* what;
    Json values;
    const char* message;
  } cases[] = {
      {"two servers of one id", {{"servers", Json::array({server, server})}}, "id \"main\" уже есть у сервера 1"},
      {"no server", {{"servers", Json::array()}}, "нет ни одного сервера"},
      {"the key line alone", {{"updatePublicKey", keyLine}}, "получена только строка ключа"},
      {"the key file itself", {{"updatePublicKey", "untrusted comment: minisign public key\n" + keyLine + "\n"}},
       "получен сам файл, а не его base64"},
      {"152 characters that are no key", {{"updatePublicKey", std::string(152, 'A')}},
       "updatePublicKey: не читается как открытый ключ minisign"},
      {"unknown member", {{"siteOrign", "https://a.example"}}, "неизвестный параметр"},
  };
  for (const auto& c : cases) {
    const auto run = check(write_deployment(c.values));
    EXPECT_EQ(run.exitCode, 3) << c.what << '\n' << run.out;
    EXPECT_TRUE(run.out.starts_with("нет  файл: ")) << c.what << '\n' << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.what << '\n' << run.out;
    EXPECT_EQ(lines_of(run.out).size(), 1u) << c.what << '\n' << run.out;

    // The launcher itself stops at start with the same text.
    const auto invoked = test::run_launcher({"invoke", "get_state"}, {"XDG_CONFIG_HOME=" + (root_.path() / "c").string(),
                                                                      "VELMORA_DEPLOYMENT=" +
                                                                          (root_.path() / "deployment.json").string()});
    EXPECT_EQ(invoked.exitCode, 3) << c.what;
    EXPECT_NE(invoked.err.find(c.message), std::string::npos) << c.what << '\n' << invoked.err;
  }

  const auto missing = check(root_.path() / "absent.json");
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.out.find("файл не читается"), std::string::npos) << missing.out;
  EXPECT_EQ(check(root_.path() / "absent.json", {"extra"}).exitCode, 2);
  EXPECT_EQ(test::run_launcher({"--check-deployment"}, {}).exitCode, 2);
}

}  // namespace
}  // namespace velmora
