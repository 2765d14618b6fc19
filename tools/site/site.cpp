#include "site.h"

namespace site {

void RequestLog::add(const httplib::Request& request) {
  Json headers = Json::object();
  for (const auto& [name, value] : request.headers) {
    if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
      headers[name] = value;
    }
  }
  Json record = {{"method", request.method}, {"target", request.target}, {"headers", std::move(headers)}};
  std::lock_guard guard(lock_);
  records_.push_back(std::move(record));
  if (records_.size() > kKept) records_.pop_front();
}

Json RequestLog::list() {
  std::lock_guard guard(lock_);
  return Json(records_);
}

void RequestLog::clear() {
  std::lock_guard guard(lock_);
  records_.clear();
}

LiveSettings Site::start_settings() const {
  LiveSettings settings;
  settings.mapPolicy = options.mapPolicy;
  settings.probeMode = options.probeMode;
  return settings;
}

}  // namespace site
