#include "engine/sdl/sdl_audio.h"

#include "engine/log.h"

namespace eng {

namespace {
// Holds the device lock for one call; the mixer runs on SDL's audio thread.
class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID device) : _device(device) {
    if (_device != 0) SDL_LockAudioDevice(_device);
  }
  ~DeviceLock() {
    if (_device != 0) SDL_UnlockAudioDevice(_device);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  SDL_AudioDeviceID _device;
};
}  // namespace

SdlAudio::SdlAudio() {
  if (!Open()) {
    // No sound device here (a server, a container): SDL's dummy driver consumes audio in real time,
    // so timing and state behave as with speakers.
    if (_subsystem) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      _subsystem = false;
    }
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (!Open()) Log::error("Audio: no audio device, even the dummy one: {0}", SDL_GetError());
  }
  if (_mixer == nullptr) _mixer = std::make_unique<Mixer>(SoundBank::Builtin(), 48000);
  if (_device != 0) {
    Log::info("Audio: {0} driver, {1} Hz", driverName(), _mixer->outputRate());
    SDL_PauseAudioDevice(_device, 0);
  }
}

bool SdlAudio::Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  _subsystem = true;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (_device == 0) return false;
  // The callback may run as soon as the device is unpaused; the mixer exists before that.
  _mixer = std::make_unique<Mixer>(SoundBank::Builtin(), have.freq);
  return true;
}

SdlAudio::~SdlAudio() {
  if (_device != 0) SDL_CloseAudioDevice(_device);
  if (_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* SdlAudio::driverName() const {
  const char* name = _device != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
  return name != nullptr ? name : "none";
}

void SdlAudio::Callback(void* user, Uint8* stream, int len) {
  auto* self = static_cast<SdlAudio*>(user);
  self->_mixer->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

bool SdlAudio::PlaySound(std::string_view name, float volume, float delay) {
  DeviceLock lock(_device);
  bool ok = _mixer->Play(name, volume, delay);
  if (!ok) Log::warn("Audio: no sound named \"{0}\"", name);
  return ok;
}

void SdlAudio::SetMuted(bool muted) {
  DeviceLock lock(_device);
  _mixer->SetMuted(muted);
}

bool SdlAudio::muted() const {
  DeviceLock lock(_device);
  return _mixer->muted();
}

bool SdlAudio::PlayMusic(int channel, std::string_view name, float volume) {
  DeviceLock lock(_device);
  bool ok = _mixer->PlayMusic(channel, name, volume);
  if (!ok) Log::warn("Audio: cannot play music \"{0}\" on channel {1}", name, channel);
  return ok;
}

void SdlAudio::StopMusic(int channel) {
  DeviceLock lock(_device);
  _mixer->StopMusic(channel);
}

bool SdlAudio::musicPlaying(int channel) const {
  DeviceLock lock(_device);
  return _mixer->musicPlaying(channel);
}

void SdlAudio::SetMusicPitch(int channel, float pitch) {
  DeviceLock lock(_device);
  _mixer->SetMusicPitch(channel, pitch);
}

float SdlAudio::musicPitch(int channel) const {
  DeviceLock lock(_device);
  return _mixer->musicPitch(channel);
}

void SdlAudio::SetMusicVolume(int channel, float volume) {
  DeviceLock lock(_device);
  _mixer->SetMusicVolume(channel, volume);
}

float SdlAudio::musicVolume(int channel) const {
  DeviceLock lock(_device);
  return _mixer->musicVolume(channel);
}

}  // namespace eng
