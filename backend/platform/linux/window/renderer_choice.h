#pragma once

namespace velmora::platform {

// Chooses WebKit's renderer before the toolkit starts. On some graphics stacks the DMA-BUF renderer leaves the
// window white, so it is turned off when the player asks for it (VELMORA_SOFTWARE_RENDERING=1), when no GPU render
// node can be used (virtual displays, remote sessions) and on the proprietary NVIDIA driver. An explicit
// WEBKIT_DISABLE_DMABUF_RENDERER is left as it is.
void choose_renderer();

}  // namespace velmora::platform
