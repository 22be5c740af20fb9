#include "engine/sdl/sdl_audio.h"

#include "engine/log.h"

namespace eng {

// The mixer is only touched with this object's mutex held, and also with the device's lock once the
// device plays: the opening thread starts the device under the mutex, so no call that began before
// can run beside the audio thread.
class SdlAudio::Lock {
 public:
  explicit Lock(const SdlAudio& audio) : _guard(audio._mutex), _device(audio._device) {
    if (_device != 0) SDL_LockAudioDevice(_device);
  }
  ~Lock() {
    if (_device != 0) SDL_UnlockAudioDevice(_device);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  std::lock_guard<std::mutex> _guard;
  SDL_AudioDeviceID _device;
};

namespace {
// Asked for at a fixed rate; SDL converts when the device runs at another.
constexpr int kOutputRate = 48000;
}  // namespace

SdlAudio::SdlAudio()
    : _mixer(std::make_unique<Mixer>(SoundBank::BuiltinLater(), BuiltinSoundNames(), BuiltinMusicNames(), kOutputRate)) {
  _opening = SDL_CreateThread(
      [](void* self) {
        static_cast<SdlAudio*>(self)->OpenSomeDevice();
        return 0;
      },
      "tessaly:audio", this);
  if (_opening == nullptr) OpenSomeDevice();  // no thread to be had: find the device now
}

void SdlAudio::OpenSomeDevice() {
  SDL_AudioDeviceID device = Open();
  auto settle = [this](SDL_AudioDeviceID found) {
    std::lock_guard<std::mutex> guard(_mutex);
    _device = found;
    _opened = true;
    if (_device != 0) SDL_PauseAudioDevice(_device, 0);
    _settled.notify_all();
  };
  if (device == 0) {
    // No sound device here (a server, a container): SDL's dummy driver consumes audio in real time,
    // so timing and state behave as with speakers.
    if (_subsystem) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      _subsystem = false;
    }
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    device = Open();
    if (device == 0) {
      Log::error("Audio: no audio device, even the dummy one: {0}", SDL_GetError());
      settle(0);
      return;
    }
  }
  Log::info("Audio: {0} driver, {1} Hz", SDL_GetCurrentAudioDriver(), kOutputRate);
  settle(device);
}

SDL_AudioDeviceID SdlAudio::Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  _subsystem = true;
  SDL_AudioSpec want{};
  want.freq = kOutputRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

SdlAudio::~SdlAudio() {
  if (_opening != nullptr) SDL_WaitThread(_opening, nullptr);
  if (_device != 0) SDL_CloseAudioDevice(_device);
  if (_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::deviceOpen() const {
  std::unique_lock<std::mutex> guard(_mutex);
  _settled.wait(guard, [this] { return _opened; });
  return _device != 0;
}

const char* SdlAudio::driverName() const {
  const char* name = deviceOpen() ? SDL_GetCurrentAudioDriver() : nullptr;
  return name != nullptr ? name : "none";
}

void SdlAudio::Callback(void* user, Uint8* stream, int len) {
  auto* self = static_cast<SdlAudio*>(user);
  self->_mixer->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

bool SdlAudio::PlaySound(std::string_view name, float volume, float delay) {
  Lock lock(*this);
  bool ok = _mixer->Play(name, volume, delay);
  if (!ok) Log::warn("Audio: no sound named \"{0}\"", name);
  return ok;
}

void SdlAudio::SetMuted(bool muted) {
  Lock lock(*this);
  _mixer->SetMuted(muted);
}

bool SdlAudio::muted() const {
  Lock lock(*this);
  return _mixer->muted();
}

bool SdlAudio::PlayMusic(int channel, std::string_view name, float volume) {
  Lock lock(*this);
  bool ok = _mixer->PlayMusic(channel, name, volume);
  if (!ok) Log::warn("Audio: cannot play music \"{0}\" on channel {1}", name, channel);
  return ok;
}

void SdlAudio::StopMusic(int channel) {
  Lock lock(*this);
  _mixer->StopMusic(channel);
}

bool SdlAudio::musicPlaying(int channel) const {
  Lock lock(*this);
  return _mixer->musicPlaying(channel);
}

void SdlAudio::SetMusicPitch(int channel, float pitch) {
  Lock lock(*this);
  _mixer->SetMusicPitch(channel, pitch);
}

float SdlAudio::musicPitch(int channel) const {
  Lock lock(*this);
  return _mixer->musicPitch(channel);
}

void SdlAudio::SetMusicVolume(int channel, float volume) {
  Lock lock(*this);
  _mixer->SetMusicVolume(channel, volume);
}

float SdlAudio::musicVolume(int channel) const {
  Lock lock(*this);
  return _mixer->musicVolume(channel);
}

}  // namespace eng
