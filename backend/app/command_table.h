#pragma once

#include <span>

#include "core/command.h"

namespace velmora {

// Every command the pages may call, by area: the product's table of contents.
std::span<const Command> command_table();

}  // namespace velmora
