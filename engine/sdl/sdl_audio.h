#pragma once
// Audio through an SDL audio device, mixing on SDL's audio thread. When the machine has no sound
// device it uses SDL's dummy driver, so the game behaves the same with or without speakers.
//
// Finding a device can take a tenth of a second (sound servers are asked in turn), and the sounds
// are synthesised: both happen on threads of their own while the game starts. Everything asked
// before then is kept and heard once they are ready.
#include <SDL2/SDL.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/audio.h"

namespace eng {

class SdlAudio : public Audio {
 public:
  using Audio::SetMusicPitch;

  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Waits for the device to be found, then tells whether one is open.
  bool deviceOpen() const;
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
  // Runs on the opening thread.
  void OpenSomeDevice();
  SDL_AudioDeviceID Open();
  // Holds the mixer for one call: this object's lock, and the device's once it plays.
  class Lock;

  std::unique_ptr<Mixer> _mixer;
  mutable std::mutex _mutex;
  mutable std::condition_variable _settled;
  SDL_AudioDeviceID _device = 0;  // written under _mutex
  bool _opened = false;           // the opening thread is done (under _mutex)
  bool _subsystem = false;        // the opening thread's, until it is done
  // An SDL thread, so that SDL frees what it keeps per thread when it ends.
  SDL_Thread* _opening = nullptr;
};

}  // namespace eng
