/*
 * Answers the plug-in's questions about the host context: the offered run loop if there is one,
 * the host's name, new message and attribute-list objects, and whether an interface is one the
 * host drives. The run loop takes precedence over the base class only for IRunLoop, and only when
 * one was offered.
 */
#include "host/host_application.h"

#include "host/message.h"
#include "host/utf16.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace vst3host {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj) {
  // The offered run loop answers for its own interface, so the plug-in receives that object rather
  // than the host application.
  if (runLoop_ && obj && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    return runLoop_->queryInterface(iid, obj);
  }
  return ComObject::queryInterface(iid, obj);
}

tresult PLUGIN_API HostApplication::getName(String128 name) {
  if (name == nullptr) return kInvalidArgument;
  // String128 holds 128 UTF-16 units, which is the limit passed to copyUtf16.
  copyUtf16(name_, name, 128);
  return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
  // Cleared first, so the pointer stays null when the class id is neither a message nor an
  // attribute list.
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  IPtr<FUnknown> made;
  if (FUnknownPrivate::iidEqual(cid, IMessage::iid)) {
    made = makeHostObject<Message>();
  } else if (FUnknownPrivate::iidEqual(cid, IAttributeList::iid)) {
    made = makeHostObject<AttributeList>();
  } else {
    return kNoInterface;
  }
  // made holds the new object, and the caller's reference comes from queryInterface. When made
  // goes out of scope, the object is left with only the caller's reference.
  return made->queryInterface(iid, obj);
}

tresult PLUGIN_API HostApplication::isPlugInterfaceSupported(const TUID iid) {
  // These are the interfaces this host calls. Any other iid, including extensions the host never
  // uses, gets kResultFalse.
  const TUID* const supported[] = {
      &IComponent::iid.toTUID(),
      &IAudioProcessor::iid.toTUID(),
      &IEditController::iid.toTUID(),
      &IConnectionPoint::iid.toTUID(),
      &IUnitInfo::iid.toTUID(),
      &IMidiMapping::iid.toTUID(),
      &IProcessContextRequirements::iid.toTUID(),
  };
  for (const TUID* known : supported) {
    if (FUnknownPrivate::iidEqual(iid, *known)) return kResultTrue;
  }
  return kResultFalse;
}

} // namespace vst3host
