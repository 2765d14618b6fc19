#include "site/master_list.h"

#include <rapidjson/reader.h>

#include <limits>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint64_t kCountLimit = std::uint64_t{1} << 32;

// A RapidJSON input stream over the body source, cut at the cap.
class CappedBodyStream {
 public:
  using Ch = char;

  CappedBodyStream(const BodySource& source, std::size_t cap) : source_(source), left_(cap), buffer_(64 * 1024) {}

  Ch Peek() {
    if (position_ == length_ && !fill()) return '\0';
    return buffer_[position_];
  }
  Ch Take() {
    if (position_ == length_ && !fill()) return '\0';
    return buffer_[position_++];
  }
  std::size_t Tell() const { return consumed_ + position_; }

  // Writing is never asked of an input stream; RapidJSON's stream concept still names these.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  // True when every byte up to the cap or the body's end has been taken.
  bool at_end() { return position_ == length_ && !fill(); }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  bool fill() {
    if (ended_) return false;
    consumed_ += length_;
    position_ = length_ = 0;
    const std::size_t want = std::min(buffer_.size(), left_);
    if (want == 0) {
      ended_ = true;
      return false;
    }
    auto got = source_(std::span<char>(buffer_.data(), want));
    if (!got) {
      failure_ = std::move(got).error();
      ended_ = true;
      return false;
    }
    if (*got == 0) {
      ended_ = true;
      return false;
    }
    length_ = std::min(*got, want);
    left_ -= length_;
    return true;
  }

  const BodySource& source_;
  std::size_t left_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  std::size_t consumed_ = 0;
  bool ended_ = false;
  std::optional<std::string> failure_;
};

// Walks the parser's events by nesting depth: the root object (1), the "data" array (2), one entry (3); deeper
// values and other members are passed over without being kept.
class ListHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ListHandler> {
 public:
  explicit ListHandler(const std::function<void(const MasterListEntry&)>& onEntry) : onEntry_(onEntry) {}

  bool Null() {
    if (!accept_scalar()) return false;
    if (in_entry_member()) set_count(0);  // a null address is no address
    return true;
  }
  bool Bool(bool) { return other_scalar(); }
  bool Int(int) { return count_value(0, false); }
  bool Int64(std::int64_t) { return count_value(0, false); }
  bool Uint(unsigned value) { return count_value(value, true); }
  bool Uint64(std::uint64_t value) { return count_value(value, true); }
  bool Double(double) { return count_value(0, false); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (!accept_scalar()) return false;
    if (!in_entry_member()) return true;
    const std::string_view value(text, length);
    if (slot_ == Slot::serverIP) {
      serverIP_.assign(value);
      hasServerIP_ = true;
    } else {
      set_count(player_count_from_text(value));
    }
    return true;
  }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    if (depth_ == 1) {
      dataNext_ = key == "data";
    } else if (depth_ == 3 && inData_) {
      slot_ = key == "serverIP" ? Slot::serverIP : key == "players" ? Slot::players
                                               : key == "maxPlayers" ? Slot::maxPlayers
                                                                     : Slot::none;
    }
    return true;
  }

  bool StartObject() {
    if (depth_ == 1 && dataNext_) return false;  // "data" must be an array
    if (depth_ == 2 && inData_) {
      hasServerIP_ = false;
      players_ = maxPlayers_ = 0;
      slot_ = Slot::none;
    } else if (!accept_container()) {
      return false;
    }
    return open();
  }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    if (depth_ == 2 && inData_) {
      MasterListEntry entry;
      if (hasServerIP_) entry.serverIP = serverIP_;
      entry.players = players_;
      entry.maxPlayers = maxPlayers_;
      onEntry_(entry);
    }
    if (depth_ == 0) rootDone_ = true;
    return true;
  }
  bool StartArray() {
    if (depth_ == 0) return false;
    if (depth_ == 2 && inData_) return false;  // an entry must be an object
    if (depth_ == 1 && dataNext_) {
      inData_ = true;
      sawData_ = true;
      dataNext_ = false;
    } else if (!accept_container()) {
      return false;
    }
    return open();
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    if (depth_ == 1) inData_ = false;
    return true;
  }

  bool saw_data() const { return sawData_ && rootDone_; }

 private:
  enum class Slot { none, serverIP, players, maxPlayers };

  bool open() { return ++depth_ <= kMasterListDepth; }

  bool in_entry_member() const { return depth_ == 3 && inData_ && slot_ != Slot::none; }

  // The root must be an object, "data" an array and each entry an object; scalars anywhere else are skipped.
  bool accept_scalar() {
    if (depth_ == 0) return false;
    if (depth_ == 1 && dataNext_) return false;
    if (depth_ == 2 && inData_) return false;
    if (depth_ == 1) dataNext_ = false;
    return true;
  }
  bool accept_container() {
    if (depth_ == 3 && inData_) {
      if (slot_ == Slot::serverIP) return false;  // an address is a string or null
      if (slot_ != Slot::none) set_count(0);
    }
    if (depth_ == 1) dataNext_ = false;
    return true;
  }

  bool other_scalar() {
    if (!accept_scalar()) return false;
    if (in_entry_member()) {
      if (slot_ == Slot::serverIP) return false;
      set_count(0);
    }
    return true;
  }

  bool count_value(std::uint64_t value, bool nonNegativeInteger) {
    if (!accept_scalar()) return false;
    if (!in_entry_member()) return true;
    if (slot_ == Slot::serverIP) return false;
    set_count(nonNegativeInteger ? player_count_from_number(value) : 0);
    return true;
  }

  void set_count(std::uint32_t value) {
    if (slot_ == Slot::serverIP) {
      hasServerIP_ = false;
    } else if (slot_ == Slot::players) {
      players_ = value;
    } else if (slot_ == Slot::maxPlayers) {
      maxPlayers_ = value;
    }
  }

  const std::function<void(const MasterListEntry&)>& onEntry_;
  std::size_t depth_ = 0;
  bool dataNext_ = false;
  bool inData_ = false;
  bool sawData_ = false;
  bool rootDone_ = false;
  Slot slot_ = Slot::none;
  std::string serverIP_;
  bool hasServerIP_ = false;
  std::uint32_t players_ = 0;
  std::uint32_t maxPlayers_ = 0;
};

}  // namespace

std::string normalise_game_address(std::string_view address) {
  std::string text(address);
  if (text.find(':') == std::string::npos) {
    text += ':';
    text += kDefaultGamePort;
  }
  return text;
}

std::uint32_t player_count_from_number(std::uint64_t value) {
  return value < kCountLimit ? static_cast<std::uint32_t>(value) : 0;
}

std::uint32_t player_count_from_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value >= kCountLimit) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

Result<void, std::string> decode_master_list(const BodySource& source,
                                             const std::function<void(const MasterListEntry&)>& onEntry,
                                             std::size_t cap) {
  CappedBodyStream stream(source, cap);
  ListHandler handler(onEntry);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
  if (stream.failure()) return err(*stream.failure());
  if (parsed.IsError()) {
    return err("список серверов не читается (байт " + std::to_string(parsed.Offset()) + ")");
  }
  // The reader stops at a NUL byte as if the text ended there.
  if (!stream.at_end()) return err(std::string("после списка серверов есть лишние байты"));
  if (!handler.saw_data()) return err(std::string("в списке серверов нет data"));
  return {};
}

Result<void, std::string> decode_master_list(std::string_view text,
                                             const std::function<void(const MasterListEntry&)>& onEntry,
                                             std::size_t cap) {
  BodySource source = [text](std::span<char> buffer) mutable -> Result<std::size_t, std::string> {
    const std::size_t n = std::min(buffer.size(), text.size());
    std::copy_n(text.data(), n, buffer.data());
    text.remove_prefix(n);
    return n;
  };
  return decode_master_list(source, onEntry, cap);
}

}  // namespace velmora
