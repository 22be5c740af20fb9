#pragma once
// Sound: named effects and looping music on two channels whose pitch can be animated. All sounds are
// synthesised at start, so the game ships no audio files.
//
// Built-in effects: "pop", "whoosh", "success", "click", "chime", "gulp". Built-in music: "ambient" (a low pad) and
// "ambient_shimmer" (soft bells over the same 16-second loop), meant for channels 0 and 1.
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Audio {
 public:
  static constexpr int kMusicChannels = 2;

  virtual ~Audio() = default;

  // Plays an effect once after `delay` seconds at `volume` (0..1). False for an unknown name.
  // While muted nothing starts, and true is still returned (the call was valid).
  virtual bool PlaySound(std::string_view name, float volume = 1.0f, float delay = 0.0f) = 0;
  // Silences everything, music included; music keeps its place and resumes when unmuted.
  virtual void SetMuted(bool muted) = 0;
  virtual bool muted() const = 0;

  // Loops a music clip on a channel (0 or 1), replacing what played there.
  virtual bool PlayMusic(int channel, std::string_view name, float volume = 1.0f) = 0;
  virtual void StopMusic(int channel) = 0;
  virtual bool musicPlaying(int channel) const = 0;
  // Playback rate of a channel: 1 is normal, 2 an octave up; clamped to 0.25..4.
  virtual void SetMusicPitch(int channel, float pitch) = 0;
  virtual float musicPitch(int channel) const = 0;
  virtual void SetMusicVolume(int channel, float volume) = 0;
  virtual float musicVolume(int channel) const = 0;

  // Every channel at once.
  void SetMusicPitch(float pitch) {
    for (int c = 0; c < kMusicChannels; ++c) SetMusicPitch(c, pitch);
  }
};

const std::vector<std::string>& BuiltinSoundNames();
const std::vector<std::string>& BuiltinMusicNames();

// One mono clip.
struct SoundClip {
  std::string name;
  int sampleRate = 44100;
  bool music = false;
  std::vector<float> samples;  // -1..1, starting and ending at silence

  float seconds() const { return sampleRate > 0 ? static_cast<float>(samples.size()) / static_cast<float>(sampleRate) : 0.0f; }
};

class SoundBank {
 public:
  void Add(SoundClip clip);
  const SoundClip* Find(std::string_view name) const;
  size_t size() const { return _clips.size(); }
  const std::vector<SoundClip>& clips() const { return _clips; }

  // The built-in effects and music. Deterministic: the same samples every time.
  static std::shared_ptr<const SoundBank> Builtin();
  // The same, made on a thread of its own: synthesis takes a good part of a second, which the
  // game's first frame need not wait for.
  using Later = std::shared_future<std::shared_ptr<const SoundBank>>;
  static Later BuiltinLater();

 private:
  std::vector<SoundClip> _clips;
};

// Mixes effects and music into interleaved stereo floats. Not thread-safe by itself: a back end that
// mixes on an audio thread locks around every call.
class Mixer {
 public:
  static constexpr int kVoices = 24;

  Mixer(std::shared_ptr<const SoundBank> bank, int outputRate);
  // A bank still being made, that will hold the effects `soundNames` and the music `musicNames`.
  // Until it arrives the mixer plays silence and keeps what it was asked: the music of each
  // channel, and up to kWaitingSounds effects, which start (less the time already gone) with it.
  static constexpr int kWaitingSounds = 8;
  Mixer(SoundBank::Later bank, std::vector<std::string> soundNames, std::vector<std::string> musicNames, int outputRate);
  bool bankReady() const { return !_incoming.valid(); }

  bool Play(std::string_view name, float volume, float delay);
  bool PlayMusic(int channel, std::string_view name, float volume);
  void StopMusic(int channel);
  bool musicPlaying(int channel) const;
  void SetMusicPitch(int channel, float pitch);
  float musicPitch(int channel) const;
  void SetMusicVolume(int channel, float volume);
  float musicVolume(int channel) const;
  void SetMuted(bool muted) { _muted = muted; }
  bool muted() const { return _muted; }
  void StopAll();

  // Writes `frames` stereo frames (2 × frames floats). Allocates nothing.
  void Mix(float* out, int frames);
  int activeVoices() const;
  int outputRate() const { return _outputRate; }
  const SoundBank& bank() const { return *_bank; }

 private:
  struct Voice {
    const SoundClip* clip = nullptr;
    double position = 0.0;
    float volume = 0.0f;
    int64_t delayFrames = 0;
    uint64_t started = 0;
  };
  struct Music {
    const SoundClip* clip = nullptr;
    std::string waiting;  // asked for before the bank arrived
    double position = 0.0;
    float volume = 1.0f;
    float pitch = 1.0f;
  };
  struct WaitingSound {
    int name = -1;  // into _soundNames; -1 for a free slot
    float volume = 0.0f;
    float delay = 0.0f;
    int64_t askedAt = 0;  // frames mixed when it was asked for
  };
  // Takes the bank once it is made, and starts what was asked for in the meantime.
  void Adopt();

  std::shared_ptr<const SoundBank> _bank;
  SoundBank::Later _incoming;
  std::vector<std::string> _soundNames;
  std::vector<std::string> _musicNames;
  std::array<WaitingSound, kWaitingSounds> _waiting{};
  int64_t _framesMixed = 0;
  int _outputRate;
  std::array<Voice, kVoices> _voices{};
  std::array<Music, Audio::kMusicChannels> _music{};
  uint64_t _playCount = 0;
  bool _muted = false;
  float _gain = 1.0f;  // follows muted smoothly, so muting does not click
};

}  // namespace eng
