#include "options.h"

#include <charconv>

namespace site {
namespace {

template <class Number>
bool read_number(const std::string& text, Number& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

const char* const kUsage =
    "velmora-site [--port N] [--deployment-out FILE] [--content DIR] [--catalog FILE] [--probe-port N]\n"
    "             [--probe answer|silent|close|short|reset] [--map-policy TEXT] [--mods-password TEXT]\n"
    "             [--password-attempts N] [--password-lock-seconds N] [--master-list-bytes N]\n"
    "             [--mod-padding BYTES] [--update-manifest FILE] [--fault JSON]...\n"
    "             [--tls-cert PEM_FILE --tls-key PEM_FILE]\n";

std::optional<std::string> parse_options(const std::vector<std::string>& arguments, Options& options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--help") return std::string(kUsage);
    if (i + 1 >= arguments.size()) return name + ": нет значения\n" + kUsage;
    const std::string& value = arguments[++i];
    bool good = true;
    if (name == "--port") {
      good = read_number(value, options.port);
    } else if (name == "--probe-port") {
      good = read_number(value, options.probePort);
    } else if (name == "--deployment-out") {
      options.deploymentOut = value;
    } else if (name == "--content") {
      options.contentFolder = value;
    } else if (name == "--catalog") {
      options.catalogFile = value;
    } else if (name == "--update-manifest") {
      options.updateManifest = value;
    } else if (name == "--map-policy") {
      options.mapPolicy = value;
    } else if (name == "--mods-password") {
      options.modsPassword = value;
    } else if (name == "--password-attempts") {
      good = read_number(value, options.passwordAttempts);
    } else if (name == "--password-lock-seconds") {
      good = read_number(value, options.passwordLockSeconds);
    } else if (name == "--master-list-bytes") {
      good = read_number(value, options.masterListBytes);
    } else if (name == "--mod-padding") {
      good = read_number(value, options.modPadding);
    } else if (name == "--probe") {
      good = value == "answer" || value == "silent" || value == "close" || value == "short" || value == "reset";
      options.probeMode = value;
    } else if (name == "--fault") {
      options.faults.push_back(value);
    } else if (name == "--tls-cert") {
      options.tlsCertificate = value;
    } else if (name == "--tls-key") {
      options.tlsKey = value;
    } else {
      return "неизвестный параметр " + name + "\n" + kUsage;
    }
    if (!good) return name + ": неверное значение " + value + "\n" + kUsage;
  }
  if (options.tlsCertificate.has_value() != options.tlsKey.has_value()) {
    return std::string("--tls-cert и --tls-key задаются вместе\n") + kUsage;
  }
  return std::nullopt;
}

}  // namespace site
