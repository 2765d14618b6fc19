#include <ctime>

#include "routing.h"

namespace site {
namespace {

using ControlHandler = std::function<Json(const httplib::Request&)>;

// Control endpoints answer GET and POST alike, so that a plain GET client can drive them; they are neither logged
// nor subject to faults.
void control(httplib::Server& server, const std::string& path, ControlHandler handler) {
  auto answer = [handler](const httplib::Request& request, httplib::Response& response) {
    try {
      response.set_content(handler(request).dump(), "application/json");
    } catch (const std::exception& e) {
      response.status = 400;
      response.set_content(Json({{"ok", false}, {"error", e.what()}}).dump(), "application/json");
    }
  };
  server.Get(path, answer);
  server.Post(path, answer);
}

// The value of a query parameter, or else the request body.
std::string parameter_or_body(const httplib::Request& request, const std::string& name) {
  return request.has_param(name) ? request.get_param_value(name) : request.body;
}

}  // namespace

void add_control_routes(httplib::Server& server, Site& site) {
  control(server, "/__control/faults", [&site](const httplib::Request& request) {
    auto faults = parse_faults(parameter_or_body(request, "spec"));
    for (Fault& fault : faults) site.faults.add(std::move(fault));
    return Json{{"ok", true}, {"added", faults.size()}};
  });
  control(server, "/__control/reset", [&site](const httplib::Request&) {
    site.faults.clear();
    site.log.clear();
    site.with_live([&site](LiveSettings& live) { live = site.start_settings(); });
    return Json{{"ok", true}};
  });
  control(server, "/__control/requests", [&site](const httplib::Request&) { return site.log.list(); });
  control(server, "/__control/map-policy", [&site](const httplib::Request& request) {
    const std::string policy = request.get_param_value("value");
    site.with_live([&](LiveSettings& live) { live.mapPolicy = policy; });
    return Json{{"ok", true}};
  });
  control(server, "/__control/probe", [&site](const httplib::Request& request) {
    const std::string mode = request.get_param_value("mode");
    if (mode != "answer" && mode != "silent" && mode != "close" && mode != "short" && mode != "reset") {
      throw std::invalid_argument("mode: answer, silent, close, short, reset");
    }
    site.with_live([&](LiveSettings& live) { live.probeMode = mode; });
    return Json{{"ok", true}};
  });
  control(server, "/__control/drive-touch", [&site](const httplib::Request& request) {
    const std::string name = request.get_param_value("name");
    if (!site.mods.find_by_name(name)) throw std::invalid_argument("нет мода " + name);
    const std::int64_t time =
        request.has_param("time") ? std::stoll(request.get_param_value("time")) : static_cast<std::int64_t>(std::time(nullptr));
    site.with_live([&](LiveSettings& live) { live.driveModified[name] = time; });
    return Json{{"ok", true}};
  });
}

}  // namespace site
