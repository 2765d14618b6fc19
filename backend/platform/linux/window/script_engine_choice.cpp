#include "platform/linux/window/script_engine_choice.h"

#include <cstdlib>

namespace velmora::platform {

void choose_script_engine() { setenv("JSC_useJIT", "1", 0); }

}  // namespace velmora::platform
