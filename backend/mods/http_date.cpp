#include "mods/http_date.h"

#include <array>
#include <chrono>

namespace velmora {
namespace {

constexpr std::array<std::string_view, 7> kShortDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the text piece by piece; every step fails once anything did not match.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool literal(std::string_view expected) {
    if (!text_.starts_with(expected)) return false;
    text_.remove_prefix(expected.size());
    return true;
  }

  // Exactly `count` ASCII digits.
  bool digits(int count, int& value) {
    if (text_.size() < static_cast<std::size_t>(count)) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
      const char c = text_[static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    text_.remove_prefix(static_cast<std::size_t>(count));
    return true;
  }

  template <std::size_t N>
  bool one_of(const std::array<std::string_view, N>& words, int& index) {
    for (std::size_t i = 0; i < N; ++i) {
      if (literal(words[i])) {
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }

  // "HH:MM:SS"
  bool time_of_day(int& hour, int& minute, int& second) {
    return digits(2, hour) && literal(":") && digits(2, minute) && literal(":") && digits(2, second);
  }

  bool at_end() const { return text_.empty(); }

 private:
  std::string_view text_;
};

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 1 && leap(year) ? 29 : kDays[month];
}

// Days from 1970-01-01 to the civil date (month 1..12).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = year / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::int64_t> to_unix(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1970 || year > 9999 || month < 0 || month > 11 || day < 1 || day > days_in_month(year, month)) {
    return std::nullopt;
  }
  // 60 is a leap second.
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  return days_from_civil(year, static_cast<unsigned>(month + 1), static_cast<unsigned>(day)) * 86400 +
         hour * 3600 + minute * 60 + second;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::int64_t> imf_fixdate(std::string_view text) {
  Reader r(text);
  int weekday, day, month, year, hour, minute, second;
  if (!(r.one_of(kShortDays, weekday) && r.literal(", ") && r.digits(2, day) && r.literal(" ") &&
        r.one_of(kMonths, month) && r.literal(" ") && r.digits(4, year) && r.literal(" ") &&
        r.time_of_day(hour, minute, second) && r.literal(" GMT") && r.at_end())) {
    return std::nullopt;
  }
  return to_unix(year, month, day, hour, minute, second);
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<std::int64_t> rfc850_date(std::string_view text, int currentYear) {
  Reader r(text);
  int weekday, day, month, year, hour, minute, second;
  if (!(r.one_of(kLongDays, weekday) && r.literal(", ") && r.digits(2, day) && r.literal("-") &&
        r.one_of(kMonths, month) && r.literal("-") && r.digits(2, year) && r.literal(" ") &&
        r.time_of_day(hour, minute, second) && r.literal(" GMT") && r.at_end())) {
    return std::nullopt;
  }
  const int century = currentYear / 100 * 100;
  int full = century + year;
  if (full > currentYear + 50) full -= 100;
  return to_unix(full, month, day, hour, minute, second);
}

// "Sun Nov  6 08:49:37 1994"
std::optional<std::int64_t> asctime_date(std::string_view text) {
  Reader r(text);
  int weekday, day, month, year, hour, minute, second;
  if (!(r.one_of(kShortDays, weekday) && r.literal(" ") && r.one_of(kMonths, month) && r.literal(" "))) {
    return std::nullopt;
  }
  if (!(r.literal(" ") ? r.digits(1, day) : r.digits(2, day))) return std::nullopt;
  if (!(r.literal(" ") && r.time_of_day(hour, minute, second) && r.literal(" ") && r.digits(4, year) && r.at_end())) {
    return std::nullopt;
  }
  return to_unix(year, month, day, hour, minute, second);
}

}  // namespace

std::optional<std::int64_t> parse_http_date(std::string_view text, int currentYear) {
  if (auto date = imf_fixdate(text)) return date;
  if (auto date = rfc850_date(text, currentYear)) return date;
  return asctime_date(text);
}

std::optional<std::int64_t> parse_http_date(std::string_view text) {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return parse_http_date(text, static_cast<int>(std::chrono::year_month_day(today).year()));
}

}  // namespace velmora
