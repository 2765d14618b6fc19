#pragma once

#include <functional>
#include <string>

#include <httplib.h>

#include "delivery.h"
#include "site.h"

namespace site {

using Route = std::function<Reply(const httplib::Request&, const Fault&)>;

// Registers a GET route whose answer passes through the fault machinery: the request is logged, the fault of the
// request (the query parameter "fault", else the first matching one of the book) is applied, and the reply is
// written with byte ranges honoured where the route allows them.
void serve(httplib::Server& server, Site& site, const std::string& pattern, Route route);

// Routes of the community site, the mod archives, the Drive folder, the master server list and the control
// endpoints.
void add_site_routes(httplib::Server& server, Site& site);
void add_archive_routes(httplib::Server& server, Site& site);
void add_drive_routes(httplib::Server& server, Site& site);
void add_master_list_route(httplib::Server& server, Site& site);
void add_control_routes(httplib::Server& server, Site& site);

}  // namespace site
