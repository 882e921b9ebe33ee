// Reference counting and queryInterface for every object we hand across the
// VST 3 interfaces, on either side (the plug-in's binding, our test host). An
// object is made with makeComObject (or `new`, reference count 1), lives on
// the heap and dies when the last reference is released.
//
//   class Foo : public ComObject<Foo, IFoo, IBar> { ... };
//   Steinberg::IPtr<Foo> foo = makeComObject<Foo>(args...);
//
// FUnknown and the listed interfaces are answered. An interface a listed one
// derives from (IPluginFactory of IPluginFactory3, say) is answered only by
// a member `bool answerBase(const Steinberg::TUID iid, void** obj)` of the
// class, which sets *obj and returns true for the ones it knows.
#pragma once

#include <atomic>
#include <utility>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/smartpointer.h"

namespace qm::vst3 {

template <typename Derived, typename First, typename... Rest>
class ComObject : public First, public Rest... {
public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (obj == nullptr) return Steinberg::kInvalidArgument;
    *obj = nullptr;
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      *obj = static_cast<Steinberg::FUnknown*>(static_cast<First*>(this));
    } else if (!(answer<First>(iid, obj) || ... || answer<Rest>(iid, obj))) {
      if constexpr (requires(Derived & d) { d.answerBase(iid, obj); }) {
        static_cast<Derived*>(this)->answerBase(iid, obj);
      }
    }
    if (*obj == nullptr) return Steinberg::kNoInterface;
    addRef();
    return Steinberg::kResultOk;
  }

  Steinberg::uint32 PLUGIN_API addRef() override { return ++references_; }

  Steinberg::uint32 PLUGIN_API release() override {
    const Steinberg::uint32 left = --references_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

protected:
  virtual ~ComObject() = default;

private:
  template <typename Interface>
  bool answer(const Steinberg::TUID iid, void** obj) {
    if (!Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) return false;
    *obj = static_cast<Interface*>(this);
    return true;
  }

  std::atomic<Steinberg::uint32> references_{1};
};

// A new object owned by the returned pointer (reference count 1).
template <typename T, typename... Args>
Steinberg::IPtr<T> makeComObject(Args&&... args) {
  return Steinberg::owned(new T(std::forward<Args>(args)...));
}

} // namespace qm::vst3
