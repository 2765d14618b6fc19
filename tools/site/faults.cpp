#include "faults.h"

#include <stdexcept>

namespace site {
namespace {

template <class T>
T read_member(const std::string& key, const Json& value) {
  try {
    return value.get<T>();
  } catch (const Json::exception&) {
    throw std::invalid_argument("fault: неверный тип у " + key);
  }
}

// A whole number within [low, high]: a negative count read as an unsigned size would become a huge one.
template <class T>
T read_count(const std::string& key, const Json& value, long long low, long long high) {
  if (!value.is_number_integer()) throw std::invalid_argument("fault: " + key + " должен быть целым числом");
  const long long number = value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(high)
                               ? high + 1
                               : value.get<long long>();
  if (number < low || number > high) {
    throw std::invalid_argument("fault: " + key + " вне допустимых пределов " + std::to_string(low) + "…" +
                                std::to_string(high));
  }
  return static_cast<T>(number);
}

constexpr long long kLongestPauseMs = 120'000;
constexpr long long kLargestByteCount = 1LL << 32;
constexpr long long kLargestPiece = 16LL << 20;

std::string from_hex(const std::string& text) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("fault: bodyHex — не шестнадцатеричная строка");
  };
  if (text.size() % 2 != 0) throw std::invalid_argument("fault: bodyHex нечётной длины");
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) bytes.push_back(static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1])));
  return bytes;
}

}  // namespace

Fault parse_fault(const Json& value) {
  if (!value.is_object()) throw std::invalid_argument("fault: ожидался объект JSON");
  Fault fault;
  for (const auto& [key, member] : value.items()) {
    if (key == "path") fault.path = read_member<std::string>(key, member);
    else if (key == "times") fault.times = read_count<int>(key, member, 1, 1'000'000);
    else if (key == "status") fault.status = read_count<int>(key, member, 100, 599);
    else if (key == "body") fault.body = read_member<std::string>(key, member);
    else if (key == "bodyHex") fault.body = from_hex(read_member<std::string>(key, member));
    else if (key == "contentType") fault.contentType = read_member<std::string>(key, member);
    else if (key == "delayMs") fault.delayMs = read_count<int>(key, member, 0, kLongestPauseMs);
    else if (key == "bodyDelayMs") fault.bodyDelayMs = read_count<int>(key, member, 0, kLongestPauseMs);
    else if (key == "chunkBytes") fault.chunkBytes = read_count<std::size_t>(key, member, 1, kLargestPiece);
    else if (key == "chunkDelayMs") fault.chunkDelayMs = read_count<int>(key, member, 0, kLongestPauseMs);
    else if (key == "stallAfterBytes") fault.stallAfterBytes = read_count<std::size_t>(key, member, 0, kLargestByteCount);
    else if (key == "stallMs") fault.stallMs = read_count<int>(key, member, 0, kLongestPauseMs);
    else if (key == "cutAfterBytes") fault.cutAfterBytes = read_count<std::size_t>(key, member, 0, kLargestByteCount);
    else if (key == "endless") fault.endless = read_member<bool>(key, member);
    else if (key == "ignoreRange") fault.ignoreRange = read_member<bool>(key, member);
    else if (key == "noContentRange") fault.noContentRange = read_member<bool>(key, member);
    else if (key == "html") fault.html = read_member<bool>(key, member);
    else if (key == "replaceArchive") fault.replaceArchive = read_member<bool>(key, member);
    else if (key == "redirectLoop") fault.redirectLoop = read_member<bool>(key, member);
    else if (key == "headerTrickleMs") fault.headerTrickleMs = read_count<int>(key, member, 1, kLongestPauseMs);
    else if (key == "headerFlood") fault.headerFlood = read_member<bool>(key, member);
    else if (key == "cutInHeaders") fault.cutInHeaders = read_member<bool>(key, member);
    else if (key == "headers") {
      if (!member.is_object()) throw std::invalid_argument("fault: headers должен быть объектом");
      for (const auto& [name, header] : member.items()) {
        if (header.is_null()) fault.headers.emplace_back(name, std::nullopt);
        else fault.headers.emplace_back(name, read_member<std::string>("headers." + name, header));
      }
    } else {
      throw std::invalid_argument("fault: неизвестный параметр " + key);
    }
  }
  return fault;
}

std::vector<Fault> parse_faults(const std::string& text) {
  Json value;
  try {
    value = Json::parse(text);
  } catch (const Json::exception& e) {
    throw std::invalid_argument(std::string("fault: не JSON: ") + e.what());
  }
  std::vector<Fault> faults;
  if (value.is_array()) {
    for (const Json& item : value) faults.push_back(parse_fault(item));
  } else {
    faults.push_back(parse_fault(value));
  }
  return faults;
}

void FaultBook::add(Fault fault) {
  std::lock_guard guard(lock_);
  faults_.push_back(std::move(fault));
}

std::optional<Fault> FaultBook::take(const std::string& requestPath) {
  std::lock_guard guard(lock_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!requestPath.starts_with(it->path)) continue;
    Fault found = *it;
    if (it->times && --*it->times <= 0) faults_.erase(it);
    return found;
  }
  return std::nullopt;
}

void FaultBook::clear() {
  std::lock_guard guard(lock_);
  faults_.clear();
}

}  // namespace site
