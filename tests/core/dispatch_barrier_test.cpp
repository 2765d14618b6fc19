#include <gtest/gtest.h>

#include <future>
#include <new>
#include <stdexcept>
#include <system_error>

#include "core/dispatch.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

Answer throws_bad_alloc(CommandContext&) { throw std::bad_alloc(); }
Answer throws_system_error(CommandContext&) { throw std::system_error(ENOSPC, std::system_category(), "write"); }
Answer throws_anything(CommandContext&) { throw 42; }
Answer answers_fine(CommandContext&) { return Json("fine"); }

// Commands that throw, on a worker and on the window thread, answer an error and leave the launcher serving.
TEST(DispatchBarrier, ACommandThatThrowsAnswersAnErrorAndTheNextCallIsServed) {
  const Command commands[] = {
      {"bad_alloc", RunsOn::task, throws_bad_alloc},
      {"system_error", RunsOn::task, throws_system_error},
      {"anything", RunsOn::task, throws_anything},
      {"anything_on_window", RunsOn::windowThread, throws_anything},
      {"fine", RunsOn::task, answers_fine},
  };
  test::AppFixture fixture;
  Pools pools;
  Runtime runtime{commands, fixture.app(), fixture.shell(), pools};
  const auto call = [&](std::string_view name, Reply deliver = {}) {
    auto answered = std::make_shared<std::promise<EncodedAnswer>>();
    auto answer = answered->get_future();
    EXPECT_TRUE(dispatch(runtime, name, "{}", [answered, deliver](const Answer& a) {
      if (deliver) deliver(a);
      answered->set_value(encode_answer(a));
    }));
    return answer.get();
  };

  const std::string noSpace = std::error_code(ENOSPC, std::system_category()).message();
  const std::pair<const char*, std::string> cases[] = {
      {"bad_alloc", R"({"code":"internal","message":"Лаунчеру не хватило памяти для этой команды"})"},
      {"system_error", R"({"code":"io","message":")" + noSpace + R"("})"},
      {"anything", R"({"code":"internal","message":"Внутренняя ошибка лаунчера: команда прервана, попробуйте ещё раз"})"},
      {"anything_on_window",
       R"({"code":"internal","message":"Внутренняя ошибка лаунчера: команда прервана, попробуйте ещё раз"})"},
  };
  for (const auto& [name, expected] : cases) {
    const EncodedAnswer answer = call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.json, expected) << name;
  }
  // A reply that throws on the good answer still gets the call answered, once, with the error.
  const EncodedAnswer rejected = call("fine", [](const Answer& a) {
    if (a.ok()) throw std::runtime_error("the page is gone");
  });
  EXPECT_FALSE(rejected.ok);
  EXPECT_EQ(Json::parse(rejected.json)["code"], "internal");

  EXPECT_EQ(call("fine").json, R"("fine")");
}

}  // namespace
}  // namespace velmora
