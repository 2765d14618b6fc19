#include "base/errors.h"

namespace velmora {

CommandError io_error(const std::error_code& code) { return {"io", code.message()}; }

CommandError io_error(std::string message) { return {"io", std::move(message)}; }

}  // namespace velmora
