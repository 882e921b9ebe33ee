/*
 * Sets the bus up at a sample rate: restarts its rest count and sizes a 4 ms flanger delay with an
 * 8 kHz low-pass.
 */
#include "core/flanger_bus.h"

namespace {
constexpr double kFlangerSeconds = 0.004;
constexpr double kDelayLowPassHz = 8000.0;
} // namespace

void FlangerBus::setSampleRate(double rate) {
  rest_.setSampleRate(rate);
  flanger_.init(rate, kFlangerSeconds);
  flanger_.setLPFreq(kDelayLowPassHz);
}
