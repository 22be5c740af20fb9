/*
 * Keeps two records: a log of accepted calls and the present state of each music channel. An
 * unknown name or a channel out of range is refused before either record changes. The music
 * getters read only the channel state and CountSounds only the log, so ClearCalls forgets the
 * history without stopping any music.
 */
#include "engine/headless/recording_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace eng {

namespace {
bool Known(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

bool RecordingAudio::ValidChannel(int channel) const {
  if (channel >= 0 && channel < kMusicChannels) return true;
  Log::warn("Audio: there is no music channel {0}", channel);
  return false;
}

bool RecordingAudio::PlaySound(std::string_view name, float volume, float delay) {
  if (!Known(BuiltinSoundNames(), name)) {
    Log::warn("Audio: no sound named \"{0}\"", name);
    return false;
  }
  AudioCall c;
  c.kind = AudioCall::Kind::Sound;
  c.name = std::string(name);
  // Logged as asked, without the clamping that music volumes get: 3 stays 3.
  c.volume = volume;
  c.delay = delay;
  // Muting does not refuse a sound; the call is logged with this flag and still returns true.
  c.muted = _muted;
  _calls.push_back(std::move(c));
  return true;
}

void RecordingAudio::SetMuted(bool muted) {
  _muted = muted;
  AudioCall c;
  c.kind = AudioCall::Kind::Mute;
  c.muted = muted;
  _calls.push_back(std::move(c));
}

bool RecordingAudio::PlayMusic(int channel, std::string_view name, float volume) {
  if (!ValidChannel(channel)) return false;
  if (!Known(BuiltinMusicNames(), name)) {
    Log::warn("Audio: no music named \"{0}\"", name);
    return false;
  }
  auto& ch = _channels[channel];
  // Only name and volume are set here, so the channel's pitch carries over from the music before.
  ch.name = std::string(name);
  ch.volume = std::clamp(volume, 0.0f, 1.0f);
  AudioCall c;
  c.kind = AudioCall::Kind::Music;
  c.name = ch.name;
  c.channel = channel;
  c.volume = ch.volume;
  c.muted = _muted;
  _calls.push_back(std::move(c));
  return true;
}

void RecordingAudio::StopMusic(int channel) {
  if (!ValidChannel(channel)) return;
  // An empty name is what musicPlaying takes as stopped; volume and pitch stay as they were.
  _channels[channel].name.clear();
  AudioCall c;
  c.kind = AudioCall::Kind::StopMusic;
  c.channel = channel;
  _calls.push_back(std::move(c));
}

bool RecordingAudio::musicPlaying(int channel) const {
  return channel >= 0 && channel < kMusicChannels && !_channels[channel].name.empty();
}

void RecordingAudio::SetMusicPitch(int channel, float pitch) {
  // The finite check is needed because clamp lets a NaN through.
  if (!ValidChannel(channel) || !std::isfinite(pitch)) return;
  _channels[channel].pitch = std::clamp(pitch, 0.25f, 4.0f);
  AudioCall c;
  c.kind = AudioCall::Kind::Pitch;
  c.channel = channel;
  // The log holds the clamped value: a request for 10 is recorded as 4.
  c.pitch = _channels[channel].pitch;
  _calls.push_back(std::move(c));
}

float RecordingAudio::musicPitch(int channel) const {
  // Asking about a channel out of range gives the neutral pitch and logs nothing.
  return channel >= 0 && channel < kMusicChannels ? _channels[channel].pitch : 1.0f;
}

void RecordingAudio::SetMusicVolume(int channel, float volume) {
  if (!ValidChannel(channel) || !std::isfinite(volume)) return;
  // Also accepted while the channel is silent, but the next PlayMusic overwrites it with its own
  // volume.
  _channels[channel].volume = std::clamp(volume, 0.0f, 1.0f);
  AudioCall c;
  c.kind = AudioCall::Kind::Volume;
  c.channel = channel;
  c.volume = _channels[channel].volume;
  _calls.push_back(std::move(c));
}

float RecordingAudio::musicVolume(int channel) const {
  return channel >= 0 && channel < kMusicChannels ? _channels[channel].volume : 0.0f;
}

int RecordingAudio::CountSounds(std::string_view name) const {
  return static_cast<int>(std::count_if(_calls.begin(), _calls.end(), [&](const AudioCall& c) {
    return c.kind == AudioCall::Kind::Sound && c.name == name;
  }));
}

}  // namespace eng
