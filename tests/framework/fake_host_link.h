// A host link that writes down every call, so tests can check what the
// plug-in told the host and in which order.
#pragma once

#include <string>
#include <vector>

#include "framework/host_link.h"

namespace test_support {

class RecordingHostLink : public qm::IHostLink {
public:
  std::vector<std::string> calls;
  // The calls made while the plug-in held host calls back.
  std::vector<std::string> heldCalls;
  int holdDepth = 0;
  bool acceptResize = true;

  void SetHostParamValue(int idx, double normalized) override { record("set", idx, normalized); }
  void BeginInformHostOfParamChange(int idx) override { record("begin", idx); }
  void InformHostOfParamChange(int idx, double normalized) override {
    record("inform", idx, normalized);
  }
  void EndInformHostOfParamChange(int idx) override { record("end", idx); }
  void BeginGroupEdit() override { push("beginGroup"); }
  void EndGroupEdit() override { push("endGroup"); }
  bool ResizeEditor(int width, int height) override {
    calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    return acceptResize;
  }
  void LatencyChanged(int samples) override { record("latency", samples); }
  void ParameterValuesChanged() override { push("valuesChanged"); }
  void HoldHostCalls() override { ++holdDepth; }
  void ReleaseHostCalls() override { --holdDepth; }

private:
  void push(std::string call) {
    if (holdDepth > 0) heldCalls.push_back(call);
    calls.push_back(std::move(call));
  }
  void record(const char* what, int idx) { push(std::string(what) + " " + std::to_string(idx)); }
  void record(const char* what, int idx, double value) {
    push(std::string(what) + " " + std::to_string(idx) + " " + std::to_string(value));
  }
};

} // namespace test_support
