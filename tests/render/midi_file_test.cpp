/*
 * Tests midiBytesToScore on Standard MIDI Files built with MidiTrack. It checks that a tempo map
 * turns ticks into seconds across every track and channel, that running status is read, and that
 * each kind of malformed file is refused with a message naming its fault. A tempo track shared by
 * the tests changes tempo twice, so that times past each change depend on every earlier tempo.
 * Events come back sorted by time, as Event records with seconds, kind, number and a value.
 */
#include "render/midi_file.h"

#include <gtest/gtest.h>

#include "render/midi_builder.h"

namespace {

using render::EventKind;
using render_test::Bytes;
using render_test::midiFile;
using render_test::MidiTrack;

// At 120 bpm one tick is 0.5 s / 480, so 480 ticks last half a second.
constexpr int kDivision = 480; // ticks per quarter note

// 120 bpm, then 240 bpm from tick 960 (1.0 s), then 60 bpm from tick 1920
// (1.5 s): a quarter note lasts 0.5, 0.25 and 1.0 s in turn.
MidiTrack tempoTrack() {
  MidiTrack t;
  // The tempos are 500000, 250000 and 1000000 microseconds per quarter. Ticks 0 to 960 are two
  // quarters at 0.5 s, ending at 1.0 s; ticks 960 to 1920 are two at 0.25 s, ending at 1.5 s.
  t.tempo(0, 500000).tempo(960, 250000).tempo(1920, 1000000).end(1920);
  return t;
}

TEST(MidiFile, TempoMapTimesNotesOfEveryTrackAndChannel) {
  MidiTrack notes;
  notes.noteOn(480, 60).noteOff(720, 60);             // 0.5 s .. 0.75 s
  notes.noteOn(1440, 62, 64, 3).noteOff(1680, 62, 3); // 1.25 s .. 1.375 s, channel 4
  notes.noteOn(2400, 64).noteOn(2400, 64, 0);         // 2.5 s; velocity 0 ends it
  notes.end(2400);
  MidiTrack controllers;
  // The controller goes on channel index 9 and the bend goes on channel 0; both must still be
  // read.
  controllers.controller(960, 1, 127, 9).pitchBend(1920, 0x3FFF).end(1920);

  auto score = render::midiBytesToScore(midiFile(1, kDivision, {tempoTrack(), notes, controllers}));
  ASSERT_TRUE(score) << score.message();

  struct Expected {
    double seconds;
    EventKind kind;
    int number;
  };
  const Expected expected[] = {
      {0.5, EventKind::noteOn, 60},    {0.75, EventKind::noteOff, 60},
      {1.0, EventKind::controller, 1}, {1.25, EventKind::noteOn, 62},
      {1.375, EventKind::noteOff, 62}, {1.5, EventKind::controller, render::kPitchBend},
      {2.5, EventKind::noteOn, 64},    {2.5, EventKind::noteOff, 64},
  };
  ASSERT_EQ(score->events.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const render::Event& e = score->events[i];
    EXPECT_NEAR(e.seconds, expected[i].seconds, 1e-9) << "event " << i;
    EXPECT_EQ(e.kind, expected[i].kind) << "event " << i;
    EXPECT_EQ(e.number, expected[i].number) << "event " << i;
  }
  // Controller value 127 is read as 1.0, so values scale to the range 0 to 1.
  EXPECT_DOUBLE_EQ(score->events[2].value, 1.0);
  // The plug-in's conversion of the bend parameter gives back the file's value.
  EXPECT_EQ(int((score->events[5].value * 2 - 1) * 8192) + 8192, 0x3FFF);
}

TEST(MidiFile, RunningStatusInAFormat0File) {
  MidiTrack t;
  // Note on C3, then E3 and G3 without repeating the status byte.
  t.noteOn(0, 60).raw(0, {64, 100}).raw(0, {67, 100}).raw(240, {60, 0}).end(240);
  auto score = render::midiBytesToScore(midiFile(0, kDivision, {t}));
  ASSERT_TRUE(score) << score.message();
  ASSERT_EQ(score->events.size(), 4u);
  EXPECT_EQ(score->events[2].number, 67);
  EXPECT_EQ(score->events[3].kind, EventKind::noteOff);
  // Tick 240 at 120 bpm is half a quarter, which is 0.25 s.
  EXPECT_NEAR(score->events[3].seconds, 0.25, 1e-9);
}

TEST(MidiFile, MalformedFilesAreRefusedWithTheirFault) {
  MidiTrack good;
  good.noteOn(0, 60).noteOff(480, 60).end(480);
  const Bytes file = midiFile(1, kDivision, {good});

  Bytes truncated = file;
  // Losing 5 bytes cuts into the track's events and end-of-track.
  truncated.resize(truncated.size() - 5);
  Bytes badChunkLength = file;
  // The 14-byte header is followed by "MTrk" at bytes 14 to 17 and the length at bytes 18 to 21,
  // so byte 21 is the length's lowest byte.
  badChunkLength[21] = 0x7F; // the track claims far more bytes than follow
  MidiTrack noStatus;
  noStatus.raw(0, {60, 100}).end(0);
  MidiTrack noEnd;
  noEnd.noteOn(0, 60);
  MidiTrack longMeta;
  // The text meta event declares 0x40 (64) bytes, but only 'x' and the end-of-track follow.
  longMeta.raw(0, {0xFF, 0x01, 0x40, 'x'}).end(0);
  MidiTrack afterEnd;
  // The note-on comes after the end-of-track event.
  afterEnd.end(0).noteOn(0, 60);

  struct Case {
    const char* name;
    Bytes bytes;
    const char* fault;
  };
  const Case cases[] = {
      {"empty", {}, "not a MIDI file"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'},
       "not a MIDI file"},
      {"format 2", midiFile(2, kDivision, {good}), "format 2"},
      {"format 0 with two tracks", midiFile(0, kDivision, {good, good}), "exactly one track"},
      {"no tracks", midiFile(1, kDivision, {}), "no tracks"},
      {"division 0", midiFile(1, 0, {good}), "time division"},
      {"truncated", truncated, "truncated"},
      {"chunk longer than the file", badChunkLength, "truncated"},
      {"data byte without status", midiFile(1, kDivision, {noStatus}), "without a status"},
      {"no end of track", midiFile(1, kDivision, {noEnd}), "end-of-track"},
      {"meta event past the track", midiFile(1, kDivision, {longMeta}), "longer than the track"},
      {"events after the end", midiFile(1, kDivision, {afterEnd}), "after its end-of-track"},
  };
  for (const Case& c : cases) {
    auto score = render::midiBytesToScore(c.bytes);
    ASSERT_FALSE(score) << c.name;
    // Each message must contain the fault named for its case.
    EXPECT_NE(score.message().find(c.fault), std::string::npos)
        << c.name << ": " << score.message();
  }
}

} // namespace
