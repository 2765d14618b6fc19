#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace velmora {

// The one HTTP(S) client of the backend. Every network request of the launcher goes through `http_get`.
//
//   auto response = http_get({url, {{"Range", "bytes=-65557"}}, {.body = OverallDeadline(8s)}});
//   if (!response) return response.error();          // the client's own text
//   if (response->status() != 206) ...               // the status and headers are known before the body
//   auto tail = response->read_up_to(65557);          // or response->read(buffer) piece by piece
//
// Failures are plain texts meant for the player (Russian), naming the cause; a status is never a failure here:
// the caller decides which statuses it accepts (`http_status_text` words the others). TLS peers are always
// verified. Every 3xx answer with a Location is followed (at most 10 times; a loop ends with the client's text);
// a redirect from https to plain http is refused, a caller's `acceptRedirect` may refuse others, and headers marked
// `sameOriginOnly` are dropped once a redirect leaves the request's origin (scheme, host and port).

// The start of the client's text for a connection that closed before the answer was complete.
inline constexpr std::string_view kConnectionCutText = "Соединение с сервером оборвалось";
// The client's text for a connection that closed before the answer's headers had ended: there is no answer to
// take, not even an empty one.
inline constexpr std::string_view kBrokenAnswerText = "Сервер оборвал ответ, не договорив его заголовки";

struct HttpHeader {
  std::string name;
  std::string value;
  // A secret for the first origin only (a password): never sent to another one after a redirect.
  bool sameOriginOnly = false;

  bool operator==(const HttpHeader&) const = default;
};

// The body's bound: a deadline for the whole request, for answers of known small size.
struct OverallDeadline {
  // No default: a request says how long it may take.
  explicit OverallDeadline(std::chrono::milliseconds limit) : limit(limit) {}
  // From the start of the request (redirects included) to the last byte of the body.
  std::chrono::milliseconds limit;
};

// The body's bound for large transfers, where a slow line must still get through: while the caller waits for
// the body, every `window` of that waiting brings at least `bytesPerSecond` × window bytes. A trickle is refused
// within about two windows; the caller's own cap on the bytes it reads gives the transfer its end.
struct MinimumPace {
  MinimumPace(std::size_t bytesPerSecond, std::chrono::milliseconds window)
      : bytesPerSecond(std::max<std::size_t>(bytesPerSecond, 1)), window(window) {}
  std::size_t bytesPerSecond;
  std::chrono::milliseconds window;
};

// Every phase of a request is bounded, and the type has no "no limit": `body` has no default, so a request that
// does not name its deadline or pace does not compile.
struct HttpLimits {
  std::variant<OverallDeadline, MinimumPace> body;
  // Name lookup, TCP connection and TLS handshake of each hop.
  std::chrono::milliseconds connect = std::chrono::seconds(20);
  // From the start of the request to the end of the final answer's headers, every redirect included.
  std::chrono::milliseconds headers = std::chrono::seconds(30);
  // Status lines and headers of every hop together.
  std::size_t headerBytes = 64 * 1024;
  // The longest wait for more bytes from the server once connected, while the caller reads.
  std::chrono::milliseconds stall = std::chrono::seconds(30);
};

// Whether a redirect may lead to an address; the error is the client's text for the refusal.
using RedirectCheck = std::function<Result<void, std::string>(const std::string& url)>;

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;  // sent as given; nothing else but Host and "Accept: */*" is added
  HttpLimits limits;
  // Certificates to trust instead of the system's; only tests set it, to talk to their own TLS site.
  std::optional<std::string> trustedCertificatesFile = std::nullopt;
  // Put to every address a redirect leads to, before it is requested (the client's own https rule comes first).
  RedirectCheck acceptRedirect = nullptr;
};

// An answer whose status line and headers have arrived; its body is pulled by the caller. The object owns the
// transfer: dropping it closes the connection, so a caller may stop reading at any byte count.
class HttpResponse {
 public:
  struct Transfer;

  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  int status() const;
  // The headers of the final answer (after redirects), in arrival order.
  const std::vector<HttpHeader>& headers() const;
  // The first header of that name, compared without ASCII case; its value without surrounding blanks.
  std::optional<std::string> header(std::string_view name) const;

  // Up to `buffer.size()` bytes of the body; 0 means the body has ended. A transport failure or a limit that
  // ran out is the client's text, and every later read gives the same text.
  Result<std::size_t, std::string> read(std::span<char> buffer);
  // The body up to its end or up to `limit` bytes, whichever comes first; the rest is left unread.
  Result<std::string, std::string> read_up_to(std::size_t limit);

 private:
  std::unique_ptr<Transfer> transfer_;
};

// Sends a GET request and waits for the final status and headers (the body is not read yet).
Result<HttpResponse, std::string> http_get(const HttpRequest& request);

// The client's text for an answer whose status the caller does not accept; it names the code.
std::string http_status_text(int status);

// 400 and above.
bool is_error_status(int status);

}  // namespace velmora
