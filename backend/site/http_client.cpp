#include "site/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kMaxRedirects = 10;
// How long one wait for socket activity may last when no limit is nearer.
constexpr milliseconds kLongestPoll{1000};

static_assert(!std::is_default_constructible_v<HttpLimits>, "every request names its body's deadline or pace");

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view trim_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// "HTTP/1.1 206 Partial Content" and "HTTP/2 200" alike.
int parse_status_line(std::string_view line) {
  auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int status = 0;
  for (char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

// Every 3xx answer that names another address is only a step on the way to the answer.
bool is_redirect(int status) { return status >= 300 && status < 400; }

std::string with_detail(std::string_view text, const char* detail) {
  if (!detail || !*detail) return std::string(text);
  return fmt::format("{} ({})", text, trim_blanks(detail));
}

std::string transport_failure_text(CURLcode code, const char* errorBuffer) {
  const char* detail = *errorBuffer ? errorBuffer : curl_easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return with_detail("Не удалось подключиться к серверу за отведённое время", detail);
    case CURLE_COULDNT_CONNECT:
      return with_detail("Не удалось подключиться к серверу", detail);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return with_detail("Не найден адрес сервера", detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return with_detail("Не удалось установить защищённое соединение", detail);
    case CURLE_TOO_MANY_REDIRECTS:
      return with_detail("Слишком много перенаправлений", detail);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return with_detail(kConnectionCutText, detail);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return with_detail("Неверный адрес", detail);
    default:
      return with_detail("Ошибка сети", detail);
  }
}

}  // namespace

struct HttpResponse::Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* sentHeaders = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  HttpLimits limits;
  Clock::time_point started = Clock::now();
  // Bytes of status lines and headers so far, earlier hops included.
  std::size_t headerBytes = 0;
  // Why a callback ended the transfer, when it did.
  std::optional<std::string> abortText;

  int status = 0;
  std::vector<HttpHeader> headers;
  std::optional<std::string> location;
  bool headersDone = false;

  // The stall limit applies from the moment a connection is ready; each received byte restarts it.
  bool connected = false;
  Clock::time_point lastProgress = Clock::now();
  // The pace window: time spent waiting for the body in it, and the body bytes it brought.
  Clock::duration paceWaited{};
  std::size_t paceBytes = 0;

  std::string pending;  // received body bytes the caller has not taken yet
  std::size_t pendingTaken = 0;
  bool finished = false;
  CURLcode result = CURLE_OK;
  std::optional<std::string> failure;

  explicit Transfer(HttpLimits limits) : limits(std::move(limits)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(sentHeaders);
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t length = size * count;
    t.lastProgress = Clock::now();
    t.headerBytes += length;
    if (t.headerBytes > t.limits.headerBytes) {
      t.abortText = fmt::format("Сервер прислал слишком длинные заголовки ответа (больше {} байт)", t.limits.headerBytes);
      return 0;
    }
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (line.starts_with("HTTP/")) {
      t.status = parse_status_line(line);
      t.headers.clear();
      t.location.reset();
      t.headersDone = false;
    } else if (t.headersDone) {
      // Trailers after a chunked body are not headers of the answer.
    } else if (line.empty()) {
      // Redirects are followed by `http_get` itself, so their headers end here too.
      if (t.status < 100 || t.status >= 200) t.headersDone = true;
    } else if ((line.front() == ' ' || line.front() == '\t') && !t.headers.empty()) {
      t.headers.back().value += ' ';
      t.headers.back().value += trim_blanks(line);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      HttpHeader header{std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))};
      if (equal_ignoring_ascii_case(header.name, "Location") && !t.location) t.location = header.value;
      t.headers.push_back(std::move(header));
    }
    return length;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t length = size * count;
    t.lastProgress = Clock::now();
    t.headersDone = true;
    t.paceBytes += length;
    if (t.pendingTaken == t.pending.size()) {
      t.pending.clear();
      t.pendingTaken = 0;
    }
    t.pending.append(data, length);
    return length;
  }

  static int on_connection_ready(void* self, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(self);
    t.connected = true;
    t.lastProgress = Clock::now();
    return CURL_PREREQFUNC_OK;
  }

  bool has_pending() const { return pendingTaken < pending.size(); }

  Result<void, std::string> fail(std::string text) {
    failure = text;
    return err(std::move(text));
  }

  // The first limit that has run out at `now`, or how long the next wait may last.
  Result<milliseconds, std::string> next_wait(Clock::time_point now) const {
    auto left_until = [now](Clock::time_point end) { return std::chrono::duration_cast<milliseconds>(end - now); };
    milliseconds wait = kLongestPoll;
    if (const auto* deadline = std::get_if<OverallDeadline>(&limits.body)) {
      const auto left = left_until(started + deadline->limit);
      if (left.count() <= 0) return err(fmt::format("Сервер не ответил за {} мс", deadline->limit.count()));
      wait = std::min(wait, left);
    }
    if (!headersDone) {
      const auto left = left_until(started + limits.headers);
      if (left.count() <= 0) {
        return err(fmt::format("Сервер не прислал заголовки ответа за {} мс", limits.headers.count()));
      }
      wait = std::min(wait, left);
    }
    if (connected) {
      const auto left = left_until(lastProgress + limits.stall);
      if (left.count() <= 0) {
        return err(fmt::format("Сервер не передавал данные дольше {} мс", limits.stall.count()));
      }
      wait = std::min(wait, left);
    }
    if (const auto* pace = std::get_if<MinimumPace>(&limits.body); pace && headersDone) {
      wait = std::min(wait, std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(pace->window - paceWaited)));
    }
    return wait;
  }

  // Closes a pace window once the caller has waited its length: it must have brought its share of bytes.
  Result<void, std::string> check_pace() {
    const auto* pace = std::get_if<MinimumPace>(&limits.body);
    if (!pace || paceWaited < pace->window) return {};
    const double seconds = std::chrono::duration<double>(paceWaited).count();
    if (static_cast<double>(paceBytes) < seconds * static_cast<double>(pace->bytesPerSecond)) {
      return err(fmt::format("Сервер передаёт данные слишком медленно ({} байт за {:.0f} с, нужно не меньше {} байт/с)",
                             paceBytes, seconds, pace->bytesPerSecond));
    }
    paceWaited = {};
    paceBytes = 0;
    return {};
  }

  // Drives the transfer until `ready` holds or the transfer has ended; enforces every limit of the request.
  template <class Ready>
  Result<void, std::string> run_until(Ready ready) {
    if (failure) return err(*failure);
    // Time the caller spent between two reads is not a stall of the server, nor part of its pace.
    lastProgress = Clock::now();
    Clock::time_point tick = lastProgress;
    while (!ready()) {
      if (finished) {
        if (abortText) return fail(*abortText);
        if (result != CURLE_OK) return fail(transport_failure_text(result, errorBuffer));
        return {};
      }
      const auto now = Clock::now();
      if (headersDone) paceWaited += now - tick;
      tick = now;
      if (auto paced = check_pace(); !paced) return fail(std::move(paced).error());
      auto wait = next_wait(now);
      if (!wait) return fail(std::move(wait).error());

      int running = 0;
      if (CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
        return fail(with_detail("Ошибка сети", curl_multi_strerror(code)));
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
          finished = true;
          result = message->data.result;
        }
      }
      if (ready() || finished) continue;
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(wait->count(), 1)), nullptr);
    }
    return {};
  }
};

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

int HttpResponse::status() const { return transfer_->status; }

const std::vector<HttpHeader>& HttpResponse::headers() const { return transfer_->headers; }

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& header : transfer_->headers) {
    if (equal_ignoring_ascii_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

Result<std::size_t, std::string> HttpResponse::read(std::span<char> buffer) {
  Transfer& t = *transfer_;
  if (buffer.empty()) return std::size_t{0};
  auto ran = t.run_until([&t] { return t.has_pending(); });
  if (!ran) return err(std::move(ran).error());
  const std::size_t count = std::min(buffer.size(), t.pending.size() - t.pendingTaken);
  std::memcpy(buffer.data(), t.pending.data() + t.pendingTaken, count);
  t.pendingTaken += count;
  return count;
}

Result<std::string, std::string> HttpResponse::read_up_to(std::size_t limit) {
  std::string body;
  char piece[65536];
  while (body.size() < limit) {
    const std::size_t want = std::min(sizeof piece, limit - body.size());
    auto got = read(std::span<char>(piece, want));
    if (!got) return err(std::move(got).error());
    if (*got == 0) break;
    body.append(piece, *got);
  }
  return body;
}

namespace {

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;

  bool operator==(const Origin&) const = default;
};

// The address a Location value names, resolved against the address that answered with it.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  CURLU* parsed = curl_url();
  if (!parsed) return std::nullopt;
  std::optional<std::string> resolved;
  char* text = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(parsed, CURLUPART_URL, location.c_str(), CURLU_URLENCODE) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    resolved = text;
  }
  curl_free(text);
  curl_url_cleanup(parsed);
  return resolved;
}

std::optional<Origin> origin_of(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return std::nullopt;
  std::optional<Origin> origin;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = Origin{scheme, host, port};
      for (char& c : origin->host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return origin;
}

// One request without following redirects; waits for the status and headers.
Result<std::unique_ptr<HttpResponse::Transfer>, std::string> start_transfer(const HttpRequest& request,
                                                                           const std::string& url,
                                                                           const std::vector<HttpHeader>& headers,
                                                                           Clock::time_point started,
                                                                           std::size_t headerBytesBefore) {
  auto transfer = std::make_unique<HttpResponse::Transfer>(request.limits);
  HttpResponse::Transfer& t = *transfer;
  t.started = started;
  t.headerBytes = headerBytesBefore;
  t.easy = curl_easy_init();
  t.multi = curl_multi_init();
  if (!t.easy || !t.multi) return err(std::string("Ошибка сети (не удалось подготовить запрос)"));

  for (const HttpHeader& header : headers) {
    // curl sends "Name;" as a header with an empty value ("Name:" would remove the header instead).
    const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    t.sentHeaders = curl_slist_append(t.sentHeaders, line.c_str());
  }

  CURL* easy = t.easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.sentHeaders);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.trustedCertificatesFile) curl_easy_setopt(easy, CURLOPT_CAINFO, request.trustedCertificatesFile->c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpResponse::Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpResponse::Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &HttpResponse::Transfer::on_connection_ready);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(request.limits.connect.count(), 1)));
  curl_multi_add_handle(t.multi, easy);

  auto ran = t.run_until([&t] { return t.headersDone; });
  if (!ran) return err(std::move(ran).error());
  // A connection closed in the middle of the headers ends the transfer "successfully" for curl.
  if (!t.headersDone || t.status < 100) return err(std::string(kBrokenAnswerText));
  return transfer;
}

}  // namespace

Result<HttpResponse, std::string> http_get(const HttpRequest& request) {
  initialise_curl_once();
  const auto started = Clock::now();
  std::string url = request.url;
  std::vector<HttpHeader> headers = request.headers;
  const std::optional<Origin> firstOrigin = origin_of(url);
  std::size_t headerBytes = 0;
  for (long hops = 0;; ++hops) {
    auto transfer = start_transfer(request, url, headers, started, headerBytes);
    if (!transfer) return err(std::move(transfer).error());
    HttpResponse::Transfer& t = **transfer;
    headerBytes = t.headerBytes;
    if (!is_redirect(t.status) || !t.location) return HttpResponse(std::move(*transfer));
    if (hops == kMaxRedirects) return err(std::string("Слишком много перенаправлений"));
    const std::optional<std::string> next = resolve_location(url, *t.location);
    const std::optional<Origin> from = origin_of(url);
    const std::optional<Origin> to = next ? origin_of(*next) : std::nullopt;
    if (!to || (to->scheme != "http" && to->scheme != "https")) {
      return err(with_detail("Неверный адрес", t.location->c_str()));
    }
    if (from && from->scheme == "https" && to->scheme == "http") {
      return err(std::string("Сервер перенаправил запрос на незащищённый адрес"));
    }
    if (request.acceptRedirect) {
      if (auto accepted = request.acceptRedirect(*next); !accepted) return err(std::move(accepted).error());
    }
    if (to != firstOrigin) std::erase_if(headers, [](const HttpHeader& header) { return header.sameOriginOnly; });
    url = *next;
  }
}

std::string http_status_text(int status) { return fmt::format("Сервер ответил ошибкой {}", status); }

bool is_error_status(int status) { return status >= 400; }

}  // namespace velmora
