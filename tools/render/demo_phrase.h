// The built-in demo: about ten seconds at 120 bpm over Am F C G Am. A bass
// line below the split key plays the Synthe section; above it the Strings
// hold a pad for two bars, the Brass takes bars three and four, and both
// play the closing chord.
#pragma once

#include "render/score.h"

namespace render {

Score demoPhrase();

} // namespace render
