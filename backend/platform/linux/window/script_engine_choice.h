#pragma once

namespace velmora::platform {

// Chooses how the engine's processes run page script, before the first of them starts (they inherit the
// environment): with the script engine's JIT. Interpreted, the wiki search and the article build took about twice
// as long per key and per article (bench/site_content.sh) for 6 to 10 MB less at rest. An explicit JSC_useJIT is
// left as it is.
void choose_script_engine();

}  // namespace velmora::platform
