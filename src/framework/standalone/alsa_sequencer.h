// The ALSA sequencer's MIDI sources: the ports other clients offer to read
// from, as the device subscribes to them and --list-devices lists them.
#pragma once

#include <alsa/asoundlib.h>

#include <functional>
#include <string>

namespace qm::standalone {

struct SequencerSource {
  int client = 0;
  int port = 0;
  std::string clientName;
  std::string portName;
  // "20:0", the address a user may name.
  std::string address() const { return std::to_string(client) + ":" + std::to_string(port); }
};

// Calls visit for every readable, subscribable port of every client except
// the system's and `self` (-1: none skipped).
void forEachSequencerSource(snd_seq_t* seq, int self,
                            const std::function<void(const SequencerSource&)>& visit);

} // namespace qm::standalone
