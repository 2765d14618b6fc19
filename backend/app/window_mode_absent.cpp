#include <ostream>

#include "app/window_mode.h"

namespace velmora {

// The Windows build has no window host yet (WebView2; see docs/windows.md): only the command-line mode runs.
int run_window(bool, std::ostream& errors) {
  errors << "окно лаунчера в этой сборке для Windows не собрано; работает только velmora invoke\n";
  return 2;
}

}  // namespace velmora
