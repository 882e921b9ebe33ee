// Clocked delay line, like a bucket-brigade chip: a fixed number of slots
// written at a variable clock, so the delay is length * period samples and
// is changed by changing the clock, not the read position.
//
//   x -> LP -> [resample onto the clock] -> line (length slots) -> LP
//                                                                   |
//   y <------------------ [resample back to the sample rate] <------+
//
// Both resampling steps use a Catmull-Rom cubic over the last four samples.
// The clock period (in input samples) blends a manual setting with an
// exponential LFO sweep and runs 0.125..1, i.e. 1 to 8 slot writes per
// sample. The flanger feeds the read sample back, hard-clipped at +-3.
// Only the wet signal is returned.
#pragma once

#include "dsp/constants.h"
#include "dsp/filter.h"
#include "dsp/phase_lfo.h"
#include "dsp/stereo.h"

#include <vector>

class ModDelay {
public:
  static constexpr double kDefaultSeconds = 0.02;
  static constexpr double kShortestPeriod = 0.125;
  static constexpr double kLongestPeriod = 1.0;
  static constexpr double kFeedbackClip = 3.0;

  ModDelay();

  // Set-up only (allocates both lines). The smoothing filters lose their
  // cutoff: call setLPFreq afterwards.
  void init(double rate, double seconds);
  void setLPFreq(double hz);

  void setStereo(bool stereo) { stereo_ = stereo; }
  void setManual(double manual) { manual_ = manual; }
  void setFeedback(double feedback) { feedback_ = feedback; }
  void setIntensity(double intensity) { intensity_ = intensity; }
  void setSpeed(double hz) { lfo_.setSpeed(hz); }

  // Once per control block.
  void update();
  void processVibrato(double* sample);
  void processFlanger(Stereo* pair);
  // The same for a run of samples, in place: the same bits as sample by
  // sample, with the states held in registers across the run.
  void processVibratoRun(double* samples, int n);
  void processFlangerRun(double* left, double* right, int n);
  // Samples its owner leaves out while the input is silent: the clocks and
  // write positions move on as processing would move them, so the
  // modulation stays in step; lines, filters and histories stand still.
  // The clock is advanced in one step for all the samples, which can differ
  // from slot-by-slot addition in the last bits of its phase.
  void restVibrato(int samples);
  void restFlanger(int samples);

  // Frees both lines; init brings them back. Processing then passes through.
  void cleanUp();

  // Catmull-Rom from h[1] at t = 0 to h[2] at t = 1, h oldest first, as a
  // polynomial in t whose weights are made once for many t; V is a double or
  // a pair of them (the two channels).
  template <class V>
  struct Cubic {
    V a, b, c, h1;

    static Cubic of(const V* h) {
      return {(h[2] - h[0]) * 0.5, 2.0 * h[2] + (h[0] - 2.5 * h[1]) - 0.5 * h[3],
              (h[3] - h[0]) * 0.5 + (h[1] - h[2]) * 1.5, h[1]};
    }
    V at(double t) const { return a * t + b * t * t + c * t * t * t + h1; }
  };
  template <class V>
  static V cubic(const V* h, double t) {
    return Cubic<V>::of(h).at(t);
  }

  int length() const { return length_; }
  double periodL() const { return left_.period; }
  double periodR() const { return right_.period; }

private:
  static constexpr int kHistory = 4;

  struct Channel {
    LowPass inFilter;
    LowPass outFilter;
    double inHist[kHistory] = {};
    double outHist[kHistory] = {};
    std::vector<double> line;
    int write = 0;
    double clock = 0.0;
    double period = 1.0;
    double invPeriod = 1.0;
  };

  template <class V>
  static void push(V* hist, V v) {
    hist[0] = hist[1];
    hist[1] = hist[2];
    hist[2] = hist[3];
    hist[3] = v;
  }
  static double limitPeriod(double p);
  // A run's states in locals, for one channel (ScalarOps) or both (PairOps).
  template <class Ops>
  struct RunState;
  template <class Ops>
  static void load(RunState<Ops>& s, const Channel& c);
  template <class Ops>
  static void store(const RunState<Ops>& s, Channel& c);
  // One channel on its own clock, in place.
  template <bool kFeedback>
  void runChannel(Channel& c, double* samples, int n);
  static void advanceClock(Channel& c, int length, int samples);

  PhaseLFO lfo_;
  Channel left_;
  Channel right_;
  int length_ = 0;
  bool stereo_ = false;
  double manual_ = 0.0;
  double feedback_ = 0.0;
  double intensity_ = 0.0;
};
