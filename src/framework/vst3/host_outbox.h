// The calls the plug-in makes into its host's component handler, held back
// until the host can take them.
//
// Some hosts hold a lock of their own while they call the plug-in (Ardour 7
// around setParamNormalized, setState and its program calls) and take the
// same lock again in restartComponent and performEdit: a plug-in that calls
// back from inside such a call freezes the host. A call asked for while the
// binding is inside one of those host calls, or while the plug-in holds a
// lock of its own, waits here; flush hands everything over once neither is
// the case, with every restart request folded into one.
//
// Main thread only: the audio thread never calls the host.
#pragma once

#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace qm::vst3 {

class HostOutbox {
public:
  enum class Kind { beginEdit, performEdit, endEdit, startGroupEdit, finishGroupEdit };
  struct Call {
    Kind kind;
    Steinberg::Vst::ParamID id = 0;
    Steinberg::Vst::ParamValue value = 0.0;
  };

  // Not owned; null drops whatever is asked for. Changing the handler drops
  // what was held for the previous one.
  void setHandler(Steinberg::Vst::IComponentHandler* handler,
                  Steinberg::Vst::IComponentHandler2* handler2);

  void post(const Call& call);
  void postRestart(Steinberg::int32 flags);

  // Bracket a host call during which the host may hold its locks.
  void enterHostCall() { ++hostCallDepth_; }
  void leaveHostCall() { --hostCallDepth_; }
  // Bracket a stretch during which the plug-in holds a lock of its own; the
  // outermost release delivers when no host call is in progress.
  void hold() { ++holdDepth_; }
  void release();

  bool mayCallHost() const { return hostCallDepth_ == 0 && holdDepth_ == 0; }
  // Delivers what waits, in the order it was asked for, restarts last. Does
  // nothing while the host may not be called, or when called again from
  // inside a delivery (the host reading values in its restart handler).
  void flush();
  bool empty() const { return calls_.empty() && restartFlags_ == 0; }

private:
  void deliver(const Call& call);

  Steinberg::Vst::IComponentHandler* handler_ = nullptr;
  Steinberg::Vst::IComponentHandler2* handler2_ = nullptr;
  std::vector<Call> calls_;
  std::vector<Call> delivering_;
  Steinberg::int32 restartFlags_ = 0;
  int hostCallDepth_ = 0;
  int holdDepth_ = 0;
  bool flushing_ = false;
};

} // namespace qm::vst3
