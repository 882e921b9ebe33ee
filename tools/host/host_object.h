// The objects the host hands to a plug-in are counted and answered as the
// binding's own are (framework/vst3/com_object.h):
//
//   class Foo : public HostObject<Foo, IFoo, IBar> { ... };
//   Steinberg::IPtr<Foo> foo = makeHostObject<Foo>(args...);
#pragma once

#include "framework/vst3/com_object.h"

namespace vst3host {

template <typename Derived, typename First, typename... Rest>
using HostObject = qm::vst3::ComObject<Derived, First, Rest...>;

// A new host object owned by the returned pointer (reference count 1).
template <typename T, typename... Args>
Steinberg::IPtr<T> makeHostObject(Args&&... args) {
  return qm::vst3::makeComObject<T>(std::forward<Args>(args)...);
}

} // namespace vst3host
