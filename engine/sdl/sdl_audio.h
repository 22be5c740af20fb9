#pragma once
// Audio through an SDL audio device, mixing on SDL's audio thread. When the machine has no sound
// device it uses SDL's dummy driver, so the game behaves the same with or without speakers.
#include <SDL2/SDL.h>

#include <memory>

#include "engine/audio.h"

namespace eng {

class SdlAudio : public Audio {
 public:
  using Audio::SetMusicPitch;

  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool deviceOpen() const { return _device != 0; }
  // The SDL audio driver in use ("pulseaudio", "alsa", "dummy", ...), or "none".
  const char* driverName() const;

  bool PlaySound(std::string_view name, float volume = 1.0f, float delay = 0.0f) override;
  void SetMuted(bool muted) override;
  bool muted() const override;
  bool PlayMusic(int channel, std::string_view name, float volume = 1.0f) override;
  void StopMusic(int channel) override;
  bool musicPlaying(int channel) const override;
  void SetMusicPitch(int channel, float pitch) override;
  float musicPitch(int channel) const override;
  void SetMusicVolume(int channel, float volume) override;
  float musicVolume(int channel) const override;

 private:
  static void Callback(void* user, Uint8* stream, int len);
  bool Open();

  SDL_AudioDeviceID _device = 0;
  bool _subsystem = false;
  std::unique_ptr<Mixer> _mixer;
};

}  // namespace eng
