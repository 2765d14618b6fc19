// The substitute community site: everything the launcher reads from outside, served on loopback.
#include <csignal>
#include <iostream>
#include <memory>

#include "deployment.h"
#include "master_list.h"
#include "probe_server.h"
#include "routing.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  site::Options options;
  options.contentFolder = VELMORA_SITE_CONTENT;
  options.catalogFile = VELMORA_SITE_CATALOG;
  if (auto problem = site::parse_options(std::vector<std::string>(argv + 1, argv + argc), options)) {
    std::cerr << *problem;
    return 2;
  }

  try {
    site::Site site;
    site.options = options;
    site.content = site::load_content(options.contentFolder, options.updateManifest);
    site.mods = site::build_mod_library(options.contentFolder / "mods", options.modPadding);
    site.live = site.start_settings();
    for (const std::string& text : options.faults) {
      for (site::Fault& fault : site::parse_faults(text)) site.faults.add(std::move(fault));
    }

    std::unique_ptr<httplib::Server> tlsOrPlain;
    if (options.tlsCertificate) {
      tlsOrPlain = std::make_unique<httplib::SSLServer>(options.tlsCertificate->c_str(), options.tlsKey->c_str());
    } else {
      tlsOrPlain = std::make_unique<httplib::Server>();
    }
    if (!tlsOrPlain->is_valid()) throw std::runtime_error("не удалось прочитать сертификат или ключ");
    httplib::Server& server = *tlsOrPlain;
    // Each open connection holds a thread while it waits for a request, idle ones included (up to the keep-alive
    // time-out); a client holding many open must not leave a normal request waiting in the queue.
    server.new_task_queue = [] { return new httplib::ThreadPool(256); };
    server.set_keep_alive_timeout(2);
    int port = options.port;
    if (port == 0) {
      port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
      port = -1;
    }
    if (port <= 0) throw std::runtime_error("не удалось занять порт " + std::to_string(options.port));
    site.origin = (options.tlsCertificate ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port);

    site::ProbeServer probe(options.probePort, [&site] {
      return site.with_live([](site::LiveSettings& live) { return live.probeMode; });
    });
    site.probePort = probe.port();
    site::point_catalog_at_site(options.catalogFile, site);
    site.masterList = std::make_shared<const std::string>(
        site::build_master_list("127.0.0.1:" + std::to_string(site.probePort), options.masterListBytes));

    site::add_site_routes(server, site);
    site::add_archive_routes(server, site);
    site::add_drive_routes(server, site);
    site::add_master_list_route(server, site);
    site::add_control_routes(server, site);

    if (options.deploymentOut) site::write_deployment_file(*options.deploymentOut, site);
    probe.start();
    std::cout << "listening on " << port << '\n'
              << "probe on " << site.probePort << '\n'
              << "origin " << site.origin << std::endl;
    if (!server.listen_after_bind()) throw std::runtime_error("сервер остановился");
  } catch (const std::exception& e) {
    std::cerr << "velmora-site: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
