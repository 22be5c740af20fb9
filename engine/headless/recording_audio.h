#pragma once
// Audio with no device: remembers every call so that tests can check what the game played.
#include <string>
#include <vector>

#include "engine/audio.h"

namespace eng {

struct AudioCall {
  enum class Kind : uint8_t { Sound, Music, StopMusic, Pitch, Volume, Mute };
  Kind kind = Kind::Sound;
  std::string name;
  int channel = 0;
  float volume = 0.0f;
  float delay = 0.0f;
  float pitch = 1.0f;
  bool muted = false;  // Sound: the game was muted when it asked; Mute: the new state
};

class RecordingAudio : public Audio {
 public:
  using Audio::SetMusicPitch;

  bool PlaySound(std::string_view name, float volume = 1.0f, float delay = 0.0f) override;
  void SetMuted(bool muted) override;
  bool muted() const override { return _muted; }
  bool PlayMusic(int channel, std::string_view name, float volume = 1.0f) override;
  void StopMusic(int channel) override;
  bool musicPlaying(int channel) const override;
  void SetMusicPitch(int channel, float pitch) override;
  float musicPitch(int channel) const override;
  void SetMusicVolume(int channel, float volume) override;
  float musicVolume(int channel) const override;

  const std::vector<AudioCall>& calls() const { return _calls; }
  // Effects of this name that were asked for (muted or not).
  int CountSounds(std::string_view name) const;
  void ClearCalls() { _calls.clear(); }

 private:
  struct Channel {
    std::string name;
    float volume = 1.0f;
    float pitch = 1.0f;
  };
  bool ValidChannel(int channel) const;

  std::vector<AudioCall> _calls;
  Channel _channels[kMusicChannels];
  bool _muted = false;
};

}  // namespace eng
