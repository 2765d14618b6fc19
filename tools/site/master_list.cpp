#include "master_list.h"

#include <cstdint>
#include <random>

#include "routing.h"

namespace site {
namespace {

const char* const kNames[] = {"Terra Nova", "Вечный Мороз", "Каменный Век", "Silver Creek", "Ironhold",
                              "Тихая Гавань", "Wildlands RP", "Северный Путь", "Ember Vale", "Медвежий Угол"};

// An ordinary entry of the list; members in one of several orders, counts in the usual and the odd forms. Written
// as text directly: a list of tens of megabytes is built at every start.
std::string filler_entry(std::size_t index, std::mt19937& random) {
  const std::uint32_t kind = random();
  const std::uint32_t b = random() % 256;
  const std::uint32_t c = random() % 256;
  const std::uint32_t d = 1 + random() % 254;
  // First octets stay below 127, so no entry is ever a loopback address.
  const std::string address = std::to_string(1 + kind % 126) + "." + std::to_string(b) + "." + std::to_string(c) +
                              "." + std::to_string(d) + ":" + std::to_string(42000 + kind % 900);
  const std::string players = std::to_string(kind % 40);
  const std::string maxPlayers = std::to_string(16 + kind % 64);
  const bool noAddress = kind % 23 == 0;
  const std::string members[] = {
      "\"serverName\":\"" + std::string(kNames[index % std::size(kNames)]) + " #" + std::to_string(index) + "\"",
      noAddress ? std::string() : "\"serverIP\":" + (kind % 17 == 0 ? std::string("null") : "\"" + address + "\""),
      "\"players\":" + (kind % 13 == 0 ? "\"+" + players + "\"" : players),
      "\"maxPlayers\":" + (kind % 11 == 0 ? "\"" + maxPlayers + "\"" : maxPlayers),
      "\"gameVersion\":\"1.20." + std::to_string(kind % 8) + "\"",
      std::string("\"hasPassword\":") + (kind % 5 == 0 ? "true" : "false"),
      std::string("\"whitelisted\":") + (kind % 7 == 0 ? "true" : "false"),
      "\"mods\":[{\"id\":\"game\",\"version\":\"1.20.4\"},{\"id\":\"survival\",\"version\":\"1.20.4\"}]",
      "\"serverDescription\":\"Дружелюбный сервер, вайп раз в полгода. Friendly community, no griefing.\"",
  };
  const std::size_t count = std::size(members);
  const std::size_t rotation = kind % count;
  std::string entry = "{";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& member = members[(i + rotation) % count];
    if (member.empty()) continue;
    if (entry.size() > 1) entry += ',';
    entry += member;
  }
  entry += '}';
  return entry;
}

}  // namespace

std::string build_master_list(const std::string& listedAddress, std::size_t targetBytes) {
  std::mt19937 random(20240601);
  std::string text = "{\"status\":\"ok\",\"data\":[";
  bool listedWritten = false;
  bool duplicateWritten = false;
  std::size_t index = 0;
  auto append = [&](const std::string& entry) {
    if (index++ > 0) text += ',';
    text += entry;
  };
  while (text.size() < targetBytes || !duplicateWritten) {
    if (!listedWritten && text.size() >= targetBytes / 2) {
      append(Json({{"maxPlayers", 60},
                   {"serverName", "Velmora | Duskmere"},
                   {"gameVersion", "1.20.4"},
                   {"serverIP", listedAddress},
                   {"players", 12},
                   {"hasPassword", false}})
                 .dump());
      listedWritten = true;
    } else if (listedWritten && !duplicateWritten && text.size() >= targetBytes * 3 / 4) {
      append(Json({{"serverIP", listedAddress}, {"players", 3}, {"maxPlayers", 10}, {"serverName", "Velmora (старый)"}})
                 .dump());
      duplicateWritten = true;
    } else {
      append(filler_entry(index, random));
    }
  }
  text += "]}";
  return text;
}

void add_master_list_route(httplib::Server& server, Site& site) {
  serve(server, site, "/api/v1/servers/list", [&site](const httplib::Request&, const Fault&) {
    Reply reply;
    reply.contentType = "application/json";
    reply.body = site.masterList;
    return reply;
  });
}

}  // namespace site
