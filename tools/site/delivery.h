#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httplib.h>

#include "faults.h"

namespace site {

// One answer of a route before faults and byte ranges are applied to it.
struct Reply {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
  std::vector<std::pair<std::string, std::string>> headers;
  bool rangeable = false;  // answers a single byte range with 206 and "Content-Range"
};

Reply text_reply(int status, std::string contentType, std::string body);
Reply json_reply(int status, const Json& value);
Reply html_reply(int status, std::string html);

// Text placed into HTML: the five characters that could end or open markup become entities.
std::string escape_html(std::string_view text);
// The page a server shows instead of a file when something is in the way (quota, maintenance).
Reply maintenance_page();

// Writes `reply` with `fault` applied: status, body and header changes, byte ranges, delays, stalls and cuts.
void deliver(const httplib::Request& request, Reply reply, const Fault& fault, httplib::Response& response);

}  // namespace site
