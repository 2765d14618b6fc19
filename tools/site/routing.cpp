#include "routing.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace site {

void serve(httplib::Server& server, Site& site, const std::string& pattern, Route route) {
  server.Get(pattern, [&site, route = std::move(route)](const httplib::Request& request, httplib::Response& response) {
    // The library would cut the body to the requested range a second time; ranges are answered by `deliver`.
    const_cast<httplib::Request&>(request).ranges.clear();
    site.log.add(request);

    Fault fault;
    if (request.has_param("fault")) {
      try {
        fault = parse_fault(Json::parse(request.get_param_value("fault")));
      } catch (const std::exception& e) {
        deliver(request, text_reply(400, "text/plain; charset=utf-8", e.what()), {}, response);
        return;
      }
    } else if (auto found = site.faults.take(request.path)) {
      fault = std::move(*found);
    }
    if (fault.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (fault.redirectLoop) {
      response.status = 302;
      response.set_header("Location", request.target);
      return;
    }
    deliver(request, route(request, fault), fault, response);
  });
}

}  // namespace site
