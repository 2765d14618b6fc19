#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace site {

using Json = nlohmann::ordered_json;

// What to do wrong with one answer. Written as a JSON object with these members (all optional):
//   path            prefix of the request path it applies to ("" or absent: every path)
//   times           how many requests it spoils before it is used up (absent: until reset)
//   status          answer with this status; the body stays the route's own
//   body, contentType   replace the body (and its type); bodyHex gives the body as hexadecimal bytes, for bodies
//                   that are not UTF-8
//   headers         {"Name": "value"} added or replaced, {"Name": null} removed
//   delayMs         wait before answering at all
//   bodyDelayMs     send the status and headers, then wait before the first body byte
//   chunkBytes, chunkDelayMs     send the body in pieces of that size with a pause after each
//   stallAfterBytes, stallMs     pause once after that many body bytes
//   cutAfterBytes   close the connection after that many body bytes (the announced length stays)
//   endless         a body that never ends (pieces of chunkBytes, default 1024, every chunkDelayMs, default 50)
//   ignoreRange     answer 200 with the whole body to a range request
//   noContentRange  answer 206 without "Content-Range"
//   html            answer 200 with an HTML page instead of the file or document
//   replaceArchive  after this answer the mod archive is replaced by a rebuilt one (its offsets move)
//   redirectLoop    answer 302 to the same address
//   headerTrickleMs the status line, then one header line every so many ms, the header block never ended
//   headerFlood     the status line, then header lines as fast as the client takes them, never ended
//   cutInHeaders    the status line and one header line, then the connection is closed
struct Fault {
  std::string path;
  std::optional<int> times;
  std::optional<int> status;
  std::optional<std::string> body;
  std::optional<std::string> contentType;
  std::vector<std::pair<std::string, std::optional<std::string>>> headers;
  int delayMs = 0;
  int bodyDelayMs = 0;
  std::size_t chunkBytes = 0;
  int chunkDelayMs = 0;
  std::optional<std::size_t> stallAfterBytes;
  int stallMs = 0;
  std::optional<std::size_t> cutAfterBytes;
  bool endless = false;
  bool ignoreRange = false;
  bool noContentRange = false;
  bool html = false;
  bool replaceArchive = false;
  bool redirectLoop = false;
  std::optional<int> headerTrickleMs;
  bool headerFlood = false;
  bool cutInHeaders = false;
};

// Throws std::invalid_argument naming the member that is unknown, of the wrong type or out of its range (counts are
// whole numbers: pauses up to two minutes, pieces of 1 byte to 16 MiB, status 100-599, times at least 1).
Fault parse_fault(const Json& value);
// One fault object or an array of them, as JSON text.
std::vector<Fault> parse_faults(const std::string& text);

// The faults waiting for requests, used in the order they were added.
class FaultBook {
 public:
  void add(Fault fault);
  // The first fault whose path prefix matches; one use of it is spent.
  std::optional<Fault> take(const std::string& requestPath);
  void clear();

 private:
  std::mutex lock_;
  std::deque<Fault> faults_;
};

}  // namespace site
