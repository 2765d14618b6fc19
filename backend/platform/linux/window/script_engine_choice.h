#pragma once

namespace velmora::platform {

// Chooses how the engine's processes run page script, before the first of them starts (they inherit the
// environment). The pages run little script and none of it hot, so the script engine's JIT tiers would bring them
// nothing but the memory of their compilers and code, about 7 MB of the web process at rest; without them the
// engine interprets. An explicit JSC_useJIT is left as it is.
void choose_script_engine();

}  // namespace velmora::platform
