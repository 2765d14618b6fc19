#include "delivery.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>

namespace site {
namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr auto kLongestEndlessBody = std::chrono::minutes(10);

void sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool read_size(std::string_view text, std::size_t& out) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

struct ByteRange {
  std::size_t first;
  std::size_t last;  // inclusive
};

enum class RangeKind { whole, part, unsatisfiable };

// One "bytes=" range; several ranges, other units and malformed values are ignored (the whole body is sent).
RangeKind parse_range(std::string_view header, std::size_t total, ByteRange& range) {
  if (!header.starts_with("bytes=")) return RangeKind::whole;
  std::string_view spec = header.substr(6);
  if (spec.find(',') != std::string_view::npos) return RangeKind::whole;
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeKind::whole;
  std::size_t a = 0;
  std::size_t b = 0;
  if (dash == 0) {
    if (!read_size(spec.substr(1), b)) return RangeKind::whole;
    if (b == 0 || total == 0) return RangeKind::unsatisfiable;
    range = {total - std::min(b, total), total - 1};
    return RangeKind::part;
  }
  if (!read_size(spec.substr(0, dash), a)) return RangeKind::whole;
  const std::string_view lastText = spec.substr(dash + 1);
  if (lastText.empty()) {
    b = total ? total - 1 : 0;
  } else if (!read_size(lastText, b) || b < a) {
    return RangeKind::whole;
  }
  if (a >= total) return RangeKind::unsatisfiable;
  range = {a, std::min(b, total - 1)};
  return RangeKind::part;
}

void stream_body(std::shared_ptr<const std::string> data, std::size_t begin, std::size_t length,
                 const std::string& contentType, const Fault& fault, httplib::Response& response) {
  if (length == 0 && fault.bodyDelayMs == 0) {
    response.set_content("", contentType);
    return;
  }
  response.set_content_provider(
      length, contentType,
      [data, begin, length, fault, stalled = false](std::size_t offset, std::size_t, httplib::DataSink& sink) mutable {
        if (offset == 0) sleep_ms(fault.bodyDelayMs);
        std::size_t position = offset;
        while (position < length) {
          if (fault.cutAfterBytes && position >= *fault.cutAfterBytes) return false;
          std::size_t piece = fault.chunkBytes ? fault.chunkBytes : kPiece;
          if (fault.stallAfterBytes && position < *fault.stallAfterBytes) {
            piece = std::min(piece, *fault.stallAfterBytes - position);
          }
          if (fault.cutAfterBytes) piece = std::min(piece, *fault.cutAfterBytes - position);
          piece = std::min(piece, length - position);
          if (!sink.write(data->data() + begin + position, piece)) return false;
          position += piece;
          if (fault.stallAfterBytes && position == *fault.stallAfterBytes && !stalled) {
            stalled = true;
            sleep_ms(fault.stallMs);
          }
          if (fault.chunkBytes) sleep_ms(fault.chunkDelayMs);
        }
        return true;
      });
}

void stream_endless(const std::string& contentType, const Fault& fault, httplib::Response& response) {
  const std::size_t pieceSize = fault.chunkBytes ? fault.chunkBytes : 1024;
  const int pause = fault.chunkDelayMs ? fault.chunkDelayMs : 50;
  response.set_chunked_content_provider(contentType, [pieceSize, pause, fault](std::size_t, httplib::DataSink& sink) {
    sleep_ms(fault.bodyDelayMs);
    const std::string piece(pieceSize, ' ');
    const auto end = std::chrono::steady_clock::now() + kLongestEndlessBody;
    while (std::chrono::steady_clock::now() < end) {
      if (!sink.write(piece.data(), piece.size())) return false;
      sleep_ms(pause);
    }
    sink.done();
    return true;
  });
}

// httplib always ends the header block it writes, so a block that never ends is sent after an informational
// 103 answer, as its "body": the client reads those bytes as the final answer's status line and headers.
bool spoils_headers(const Fault& fault) { return fault.headerTrickleMs || fault.headerFlood || fault.cutInHeaders; }

void stream_unended_headers(const Fault& fault, httplib::Response& response) {
  constexpr std::size_t kAnnounced = std::size_t{1} << 40;
  response.status = 103;
  response.set_content_provider(kAnnounced, "text/plain", [fault](std::size_t offset, std::size_t, httplib::DataSink& sink) {
    if (offset > 0) return false;
    const std::string statusLine = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (!sink.write(statusLine.data(), statusLine.size())) return false;
    const auto end = std::chrono::steady_clock::now() + kLongestEndlessBody;
    for (std::size_t line = 0; std::chrono::steady_clock::now() < end; ++line) {
      const std::string header = "X-Padding-" + std::to_string(line) + ": " + std::string(60, 'a') + "\r\n";
      if (!sink.write(header.data(), header.size())) return false;
      if (fault.cutInHeaders) return false;
      if (fault.headerTrickleMs) sleep_ms(*fault.headerTrickleMs);
    }
    return false;
  });
}

}  // namespace

Reply text_reply(int status, std::string contentType, std::string body) {
  Reply reply;
  reply.status = status;
  reply.contentType = std::move(contentType);
  reply.body = std::make_shared<const std::string>(std::move(body));
  return reply;
}

Reply json_reply(int status, const Json& value) {
  return text_reply(status, "application/json; charset=utf-8", value.dump());
}

Reply html_reply(int status, std::string html) {
  return text_reply(status, "text/html; charset=utf-8", std::move(html));
}

Reply maintenance_page() {
  return html_reply(200,
                    "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Подождите</title></head>"
                    "<body><h1>Сервис временно недоступен</h1><p>Слишком много запросов. Попробуйте позже.</p>"
                    "</body></html>");
}

void deliver(const httplib::Request& request, Reply reply, const Fault& fault, httplib::Response& response) {
  if (fault.html) reply = maintenance_page();
  if (fault.body) {
    reply.body = std::make_shared<const std::string>(*fault.body);
    reply.rangeable = false;
  }
  if (fault.contentType) reply.contentType = *fault.contentType;
  if (fault.status) reply.status = *fault.status;

  std::size_t begin = 0;
  std::size_t length = reply.body->size();
  const std::string rangeHeader = request.get_header_value("Range");
  if (reply.rangeable && reply.status == 200 && !rangeHeader.empty() && !fault.ignoreRange) {
    ByteRange range{};
    switch (parse_range(rangeHeader, reply.body->size(), range)) {
      case RangeKind::whole:
        break;
      case RangeKind::part:
        reply.status = 206;
        begin = range.first;
        length = range.last - range.first + 1;
        if (!fault.noContentRange) {
          reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                          std::to_string(range.last) + "/" +
                                                          std::to_string(reply.body->size()));
        }
        break;
      case RangeKind::unsatisfiable: {
        const std::size_t total = reply.body->size();
        reply = text_reply(416, "text/plain; charset=utf-8", "");
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
        length = 0;
        break;
      }
    }
  }
  if (reply.rangeable) reply.headers.emplace_back("Accept-Ranges", "bytes");

  for (const auto& [name, value] : fault.headers) {
    std::erase_if(reply.headers, [&](const auto& header) { return same_name(header.first, name); });
    if (value) reply.headers.emplace_back(name, *value);
  }

  if (spoils_headers(fault)) {
    stream_unended_headers(fault, response);
    return;
  }
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  if (fault.endless) {
    stream_endless(reply.contentType, fault, response);
  } else {
    stream_body(reply.body, begin, length, reply.contentType, fault, response);
  }
}

std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace site
