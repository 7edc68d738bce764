#!/usr/bin/python3
"""Writes Standard MIDI Files for the score importer's tests with an independent writer (mido).

    midi_fixtures.py FOLDER

Files written into FOLDER:
    format0.mid   one track, 480 ticks a quarter: tempo 500,000 us and 6/8 at tick 0, C4 (velocity 100)
                  from tick 0 to 480 and E4 (velocity 90) from 240 to 720, released by note-ons of
                  velocity 0 (mido writes them with running status), a program change, controller 7
                  and a pitch bend; the track ends at tick 960.
    format1.mid   a tempo track (120 BPM at 0, 60 BPM at tick 960, 3/4 at tick 0) and two note tracks
                  at 96 ticks a quarter; track 2 holds the sustain pedal down from tick 0 to 192 on
                  channel 1 and a note-on of G4 on channel 1 that track 3 releases (the pairing is
                  not per track); track 3 ends last, at tick 480.
"""

import sys

import mido


def format0(path):
    midi = mido.MidiFile(type=0, ticks_per_beat=480)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("track_name", name="Lead", time=0))
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    track.append(mido.MetaMessage("time_signature", numerator=6, denominator=8, time=0))
    track.append(mido.Message("program_change", program=5, time=0))
    track.append(mido.Message("control_change", control=7, value=100, time=0))
    track.append(mido.Message("note_on", note=60, velocity=100, time=0))
    track.append(mido.Message("note_on", note=64, velocity=90, time=240))
    track.append(mido.Message("note_on", note=60, velocity=0, time=240))
    track.append(mido.Message("pitchwheel", pitch=200, time=0))
    track.append(mido.Message("note_on", note=64, velocity=0, time=240))
    track.append(mido.MetaMessage("end_of_track", time=240))
    midi.save(path)


def format1(path):
    midi = mido.MidiFile(type=1, ticks_per_beat=96)
    tempo = mido.MidiTrack()
    tempo.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    tempo.append(mido.MetaMessage("time_signature", numerator=3, denominator=4, time=0))
    tempo.append(mido.MetaMessage("set_tempo", tempo=1000000, time=192))
    tempo.append(mido.MetaMessage("end_of_track", time=0))
    first = mido.MidiTrack()
    first.append(mido.Message("control_change", channel=1, control=64, value=127, time=0))
    first.append(mido.Message("note_on", channel=1, note=67, velocity=70, time=0))
    first.append(mido.Message("note_on", channel=0, note=48, velocity=80, time=0))
    first.append(mido.Message("note_off", channel=0, note=48, velocity=0, time=96))
    first.append(mido.Message("control_change", channel=1, control=64, value=0, time=96))
    first.append(mido.MetaMessage("end_of_track", time=0))
    second = mido.MidiTrack()
    second.append(mido.Message("note_on", channel=2, note=72, velocity=110, time=288))
    second.append(mido.Message("note_off", channel=1, note=67, velocity=0, time=96))
    second.append(mido.Message("note_off", channel=2, note=72, velocity=0, time=0))
    second.append(mido.MetaMessage("end_of_track", time=96))
    midi.tracks.extend([tempo, first, second])
    midi.save(path)


def main():
    folder = sys.argv[1]
    format0(folder + "/format0.mid")
    format1(folder + "/format1.mid")


if __name__ == "__main__":
    main()
