#include "platform/windows/command_line.h"

#include "platform/windows/system_error.h"

namespace velmora::platform {
namespace {

void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  for (auto at = argument.begin();; ++at) {
    std::size_t backslashes = 0;
    while (at != argument.end() && *at == L'\\') {
      ++at;
      ++backslashes;
    }
    if (at == argument.end()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*at == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += *at;
  }
  line += L'"';
}

}  // namespace

std::wstring windows_command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::wstring line;
  append_quoted(line, program.wstring());
  for (const std::string& argument : arguments) {
    line += L' ';
    append_quoted(line, wide(argument));
  }
  return line;
}

}  // namespace velmora::platform
