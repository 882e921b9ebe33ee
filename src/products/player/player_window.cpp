#include "products/player/player_window.h"

#include <cstdio>

namespace player {

int runWindow(Player&, const qm::standalone::AudioSettings&) {
  std::fprintf(stderr, "halvora: the window is not built yet; use --no-ui\n");
  return 1;
}

} // namespace player
