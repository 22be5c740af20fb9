/*
 * Synthesises effects and music loops as mono clips, keeps them in a SoundBank and mixes them into
 * interleaved stereo. Builtin runs the Make functions and shares the result among its holders;
 * BuiltinLater hands out the same bank through a future. A Mixer given such a future remembers
 * requests, and Adopt, which runs first in Mix and before any lookup in Play and PlayMusic, takes
 * the bank once it is ready and starts what was waiting. Voices and music channels keep raw
 * pointers into the bank's clips, so the mixer holds the bank for as long as it plays from it.
 */
#include "engine/audio.h"

#include "engine/threads.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <future>
#include <mutex>

#include "engine/log.h"

namespace eng {

namespace {

constexpr double kTau = 6.283185307179586;
constexpr int kEffectRate = 44100;
// The music sits low; half the rate keeps everything it contains and halves the work at start.
constexpr int kMusicRate = 22050;
constexpr double kLoopSeconds = 16.0;
constexpr float kMasterVolume = 0.7f;

// Deterministic noise, so the synthesised sounds are the same on every run.
struct Noise {
  uint32_t state = 0x9E3779B9u;
  // A xorshift step: a nonzero state never becomes zero, but a zero state would stay zero, so the
  // seed must not be 0. Dividing by 2^31 maps the 32-bit value to 0..2, and subtracting 1 centres
  // it on zero.
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// A smooth 0..1 ramp (half a cosine), used for attacks and final fades so that nothing clicks.
double Ramp(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return 0.5 - 0.5 * std::cos(x * kTau * 0.5);
}

// Scales the clip so that its loudest sample, of either sign, lands on `peak`. An all-silent clip
// is left alone, which avoids dividing by zero.
void Normalize(std::vector<float>& s, float peak) {
  float m = 0.0f;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m <= 0.0f) return;
  float k = peak / m;
  for (float& v : s) v *= k;
}

// Guarantees silence at both ends over `seconds`.
void FadeEnds(std::vector<float>& s, int rate, double seconds) {
  // At most half the clip, so the fade in and the fade out never overlap. For example, 0.004 s at
  // 44100 Hz gives 176 samples at each end.
  size_t n = std::min(s.size() / 2, static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < n; ++i) {
    double g = Ramp(static_cast<double>(i) / static_cast<double>(n));
    s[i] *= static_cast<float>(g);
    s[s.size() - 1 - i] *= static_cast<float>(g);
  }
  // Covers clips or fades so short that n is 0 and the loop above never ran.
  if (!s.empty()) {
    s.front() = 0.0f;
    s.back() = 0.0f;
  }
}

SoundClip MakePop() {
  SoundClip c{"pop", kEffectRate, false, {}};
  const double T = 0.14;
  c.samples.resize(static_cast<size_t>(T * kEffectRate));
  double phase = 0.0;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    double t = static_cast<double>(i) / kEffectRate;
    double f = 190.0 + 560.0 * std::exp(-t / 0.016);  // a quick downward bend reads as a soft pop
    // The frequency changes with each sample, so the phase is accumulated; computing sin(kTau * f
    // * t) directly would bend the pitch wrongly. Here f falls from 750 Hz towards 190 Hz.
    phase += kTau * f / kEffectRate;
    double env = Ramp(t / 0.002) * std::exp(-t / 0.032);
    c.samples[i] = static_cast<float>(env * (std::sin(phase) + 0.18 * std::sin(2.0 * phase)));
  }
  // Fading comes first so that the peak is measured on the final shape; scaling afterwards keeps
  // the zero ends at zero.
  FadeEnds(c.samples, kEffectRate, 0.004);
  Normalize(c.samples, 0.8f);
  return c;
}

SoundClip MakeClick() {
  SoundClip c{"click", kEffectRate, false, {}};
  const double T = 0.035;
  c.samples.resize(static_cast<size_t>(T * kEffectRate));
  for (size_t i = 0; i < c.samples.size(); ++i) {
    double t = static_cast<double>(i) / kEffectRate;
    double env = Ramp(t / 0.0006) * std::exp(-t / 0.0045);
    c.samples[i] = static_cast<float>(env * (std::sin(kTau * 2300.0 * t) * 0.6 + std::sin(kTau * 1150.0 * t) * 0.4));
  }
  FadeEnds(c.samples, kEffectRate, 0.002);
  Normalize(c.samples, 0.45f);
  return c;
}

SoundClip MakeWhoosh() {
  SoundClip c{"whoosh", kEffectRate, false, {}};
  const double T = 0.5;
  c.samples.resize(static_cast<size_t>(T * kEffectRate));
  Noise noise;
  // A band-pass (state-variable filter) swept up and back down over air-like noise.
  double low = 0.0;
  double band = 0.0;
  const double q = 0.35;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    double t = static_cast<double>(i) / kEffectRate;
    double x = t / T;
    double centre = 350.0 + 1500.0 * std::sin(x * kTau * 0.5) * std::sin(x * kTau * 0.5);
    // The filter coefficient for this sample's centre frequency, which runs from 350 Hz up to 1850
    // Hz at mid-clip and back. The order below matters: high uses the previous low and band, then
    // band is updated, then low uses the new band. A smaller q damps less and narrows the band.
    double f = 2.0 * std::sin(kTau * 0.5 * centre / kEffectRate);
    double high = noise.Next() - low - q * band;
    band += f * high;
    low += f * band;
    double env = std::pow(std::sin(x * kTau * 0.5), 2.0) * (1.0 - 0.35 * x);
    c.samples[i] = static_cast<float>(band * env);
  }
  FadeEnds(c.samples, kEffectRate, 0.01);
  Normalize(c.samples, 0.5f);
  return c;
}

// A bell-like tone: a sine with two soft, slightly inharmonic partials and a long decay.
void AddBell(std::vector<float>& out, int rate, double start, double freq, double amp, double decay, bool wrap) {
  size_t n = out.size();
  // Six decay times: by then the envelope is down to exp(-6), about 0.0025, so stopping there is
  // barely audible.
  size_t len = static_cast<size_t>((decay * 6.0) * rate);
  auto first = static_cast<size_t>(start * rate);
  for (size_t i = 0; i < len; ++i) {
    size_t at = first + i;
    // A tail past the end either stops or, for loops, continues from the start of the buffer. The
    // modulo also copes with a tail longer than the whole buffer.
    if (at >= n) {
      if (!wrap) break;
      at %= n;
    }
    double t = static_cast<double>(i) / rate;
    double env = Ramp(t / 0.006) * std::exp(-t / decay);
    // The partials sit at 2.01 and 3.02 times the base frequency and die away faster than it does,
    // so the strike is bright and the tail nearly a pure sine.
    double v = std::sin(kTau * freq * t) + 0.22 * std::sin(kTau * freq * 2.01 * t) * std::exp(-t / (decay * 0.4)) +
               0.08 * std::sin(kTau * freq * 3.02 * t) * std::exp(-t / (decay * 0.25));
    out[at] += static_cast<float>(amp * env * v);
  }
}

SoundClip MakeSuccess() {
  SoundClip c{"success", kEffectRate, false, {}};
  c.samples.assign(static_cast<size_t>(1.6 * kEffectRate), 0.0f);
  // A rising major arpeggio, quiet and quick: C6, E6, G6, then C7.
  const double notes[] = {1046.5, 1318.5, 1568.0, 2093.0};
  for (int i = 0; i < 4; ++i) {
    AddBell(c.samples, kEffectRate, 0.085 * i, notes[i], i == 3 ? 0.6 : 0.8, 0.28, false);
  }
  // The last note starts at 0.255 s and would ring for 1.68 s, past the 1.6 s buffer, so its tail
  // is cut; this fade hides the cut.
  FadeEnds(c.samples, kEffectRate, 0.15);
  Normalize(c.samples, 0.55f);
  return c;
}

// Two bells a fifth apart: a black hole has what it wanted.
SoundClip MakeChime() {
  SoundClip c{"chime", kEffectRate, false, {}};
  c.samples.assign(static_cast<size_t>(0.9 * kEffectRate), 0.0f);
  AddBell(c.samples, kEffectRate, 0.0, 1318.5, 0.8, 0.22, false);
  AddBell(c.samples, kEffectRate, 0.06, 1975.5, 0.55, 0.2, false);
  FadeEnds(c.samples, kEffectRate, 0.1);
  Normalize(c.samples, 0.4f);
  return c;
}

// A low tone bending down, softened by a little noise: something fell into a black hole.
SoundClip MakeGulp() {
  SoundClip c{"gulp", kEffectRate, false, {}};
  const double T = 0.32;
  c.samples.resize(static_cast<size_t>(T * kEffectRate));
  Noise noise;
  double phase = 0.0;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    double t = static_cast<double>(i) / kEffectRate;
    double f = 95.0 + 260.0 * std::exp(-t / 0.07);
    phase += kTau * f / kEffectRate;
    double env = Ramp(t / 0.01) * std::exp(-t / 0.09);
    c.samples[i] = static_cast<float>(env * (std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.06 * noise.Next()));
  }
  FadeEnds(c.samples, kEffectRate, 0.01);
  Normalize(c.samples, 0.6f);
  return c;
}

// Phase-accumulator sine from a table: the pad needs millions of oscillator samples at start.
struct SineTable {
  static constexpr int kSize = 4096;
  // One entry more than kSize, so that At can read values[i + 1] when i is 4095.
  float values[kSize + 1];
  SineTable() {
    for (int i = 0; i <= kSize; ++i) values[i] = static_cast<float>(std::sin(kTau * i / kSize));
  }
  float At(double cycles) const {
    // Keeps only the fraction of a cycle, in 0..1; floor makes this hold for negative input too.
    double f = cycles - std::floor(cycles);
    double x = f * kSize;
    int i = static_cast<int>(x);
    float w = static_cast<float>(x - i);
    return values[i] + (values[i + 1] - values[i]) * w;
  }
};

SoundClip MakeAmbient() {
  SoundClip c{"ambient", kMusicRate, true, {}};
  const auto n = static_cast<size_t>(kLoopSeconds * kMusicRate);
  c.samples.assign(n, 0.0f);
  static const SineTable table;
  // Am9, Fmaj7, Cmaj7, G6 in a low register; each chord swells in and out over twice its slot, so
  // neighbouring chords cross-fade and the sum of the windows is constant. The windows are written
  // around the loop, which makes the end meet the start without a seam.
  const double chords[4][4] = {{110.00, 164.81, 196.00, 246.94},
                               {87.31, 130.81, 164.81, 220.00},
                               {130.81, 164.81, 196.00, 246.94},
                               {98.00, 146.83, 196.00, 246.94}};
  const double slot = kLoopSeconds / 4.0;
  const auto windowLen = static_cast<size_t>(2.0 * slot * kMusicRate);
  for (int k = 0; k < 4; ++k) {
    // Each slot is 4 s and each window 8 s, centred on its slot. The first chord therefore starts
    // at -2 s and the last one ends at 18 s, both outside the loop.
    double start = k * slot - slot * 0.5;
    for (size_t i = 0; i < windowLen; ++i) {
      double t = static_cast<double>(i) / kMusicRate;
      double w = 0.5 - 0.5 * std::cos(kTau * t / (2.0 * slot));
      double sum = 0.0;
      for (int v = 0; v < 4; ++v) {
        double f = chords[k][v];
        double amp = v == 0 ? 0.9 : 0.55;
        // Each note is a sine plus a copy 0.4% sharp and a faint octave. The two close pitches
        // beat slowly: at 110 Hz they differ by 0.44 Hz. The constant offsets keep the three from
        // starting in phase.
        sum += amp * (table.At(f * t) + 0.5 * table.At(f * 1.004 * t + 0.3) + 0.18 * table.At(2.0 * f * t + 0.1));
      }
      double absolute = start + t;
      // Folds times before 0 or past the end into the loop: -2 s becomes 14 s, and 17 s becomes 1
      // s. The modulo on the next line keeps the index in range should rounding reach n.
      double wrapped = absolute - std::floor(absolute / kLoopSeconds) * kLoopSeconds;
      auto at = static_cast<size_t>(wrapped * kMusicRate) % n;
      c.samples[at] += static_cast<float>(w * sum);
    }
  }
  // A slow swell (a whole number of cycles per loop, so it too is seamless).
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kMusicRate;
    c.samples[i] *= static_cast<float>(0.85 + 0.15 * std::sin(kTau * 2.0 * t / kLoopSeconds));
  }
  // The loops get no FadeEnds: silence at both ends would be heard as a gap at every repeat.
  Normalize(c.samples, 0.35f);
  return c;
}

SoundClip MakeShimmer() {
  SoundClip c{"ambient_shimmer", kMusicRate, true, {}};
  const auto n = static_cast<size_t>(kLoopSeconds * kMusicRate);
  c.samples.assign(n, 0.0f);
  // A fixed pentatonic figure, one note a second; tails that run past the end wrap to the start.
  const double scale[] = {440.00, 523.25, 587.33, 659.25, 783.99, 880.00};
  const int figure[16] = {0, 2, 4, 3, 5, 4, 2, 1, 0, 3, 4, 5, 3, 2, 4, 1};
  for (int i = 0; i < 16; ++i) {
    // Every fourth note is louder. The last starts at 15.25 s and rings for 3.6 s, so its tail
    // wraps round to 2.85 s, over the first notes.
    AddBell(c.samples, kMusicRate, i * 1.0 + 0.25, scale[figure[i]], (i % 4 == 0) ? 0.7 : 0.45, 0.6, true);
  }
  Normalize(c.samples, 0.18f);
  return c;
}

// Leaves levels up to 0.6 untouched and bends louder ones towards 1 without passing it. The curve
// has slope 1 where it takes over, so there is no kink: an input of 1.0 comes out at about 0.905.
float SoftClip(float x) {
  float a = std::fabs(x);
  if (a <= 0.6f) return x;
  float y = 0.6f + 0.4f * std::tanh((a - 0.6f) / 0.4f);
  return x < 0 ? -y : y;
}

}  // namespace

// These two lists are kept by hand beside Builtin(), so a clip added there needs its name here as
// well.
const std::vector<std::string>& BuiltinSoundNames() {
  static const std::vector<std::string> names{"pop", "whoosh", "success", "click", "chime", "gulp"};
  return names;
}

const std::vector<std::string>& BuiltinMusicNames() {
  static const std::vector<std::string> names{"ambient", "ambient_shimmer"};
  return names;
}

// A clip with the same name is replaced in place. Adding can move the stored clips, so pointers
// from an earlier Find must not be used after it.
void SoundBank::Add(SoundClip clip) {
  for (auto& c : _clips) {
    if (c.name == clip.name) {
      c = std::move(clip);
      return;
    }
  }
  _clips.push_back(std::move(clip));
}

const SoundClip* SoundBank::Find(std::string_view name) const {
  for (const auto& c : _clips) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::shared_ptr<const SoundBank> SoundBank::Builtin() {
  // Synthesised once per process: every platform made afterwards shares the same samples.
  static std::mutex mutex;
  // A weak pointer keeps nothing alive: when the last holder lets go the samples are freed, and a
  // later call makes them again. The lock is held during synthesis, so a second caller waits and
  // then shares the result.
  static std::weak_ptr<const SoundBank> cached;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto bank = cached.lock()) return bank;
  auto bank = std::make_shared<SoundBank>();
  bank->Add(MakePop());
  bank->Add(MakeWhoosh());
  bank->Add(MakeSuccess());
  bank->Add(MakeChime());
  bank->Add(MakeGulp());
  bank->Add(MakeClick());
  bank->Add(MakeAmbient());
  bank->Add(MakeShimmer());
  cached = bank;
  return bank;
}

// When a thread was started, dropping the last copy of the returned future blocks until that
// thread has finished, as std::async requires.
SoundBank::Later SoundBank::BuiltinLater() {
  // Builtin() makes the bank once while anyone holds it, so two of these at a time share one.
  // The browser's page has no threads to start: there the bank is made when it is first needed.
  if constexpr (!kThreadsAvailable) return std::async(std::launch::deferred, &SoundBank::Builtin).share();
  // The first sound plays on a tap, long after the first frame: synthesis yields to the start.
  return std::async(std::launch::async, [] {
           LowerThisThreadsPriority();
           return SoundBank::Builtin();
         }).share();
}

// A null bank becomes an empty one, so _bank can be dereferenced without a check. The rate is at
// least 1 because it is used as a divisor.
Mixer::Mixer(std::shared_ptr<const SoundBank> bank, int outputRate)
    : _bank(bank ? std::move(bank) : std::make_shared<SoundBank>()), _outputRate(std::max(outputRate, 1)) {}

Mixer::Mixer(SoundBank::Later bank, std::vector<std::string> soundNames, std::vector<std::string> musicNames,
             int outputRate)
    : _bank(std::make_shared<SoundBank>()),
      _incoming(std::move(bank)),
      _soundNames(std::move(soundNames)),
      _musicNames(std::move(musicNames)),
      _outputRate(std::max(outputRate, 1)) {
  // A bank that is already finished is taken at once, so nothing has to be queued.
  Adopt();
}

// Polls with a zero timeout, so Mix never stalls waiting for synthesis.
void Mixer::Adopt() {
  if (!_incoming.valid() || _incoming.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  std::shared_ptr<const SoundBank> bank = _incoming.get();
  // Must come before the replay below: bankReady() tests this future, and Play would otherwise put
  // each sound back in the queue.
  _incoming = {};
  if (bank) _bank = std::move(bank);
  for (Music& m : _music) {
    if (m.waiting.empty()) continue;
    // A name the bank lacks, or an empty clip, leaves the channel silent; Mix relies on music
    // clips having at least one sample.
    m.clip = _bank->Find(m.waiting);
    if (m.clip != nullptr && (m.clip->samples.empty())) m.clip = nullptr;
    m.waiting.clear();
  }
  for (WaitingSound& w : _waiting) {
    if (w.name < 0) continue;
    // Time already waited, measured in mixed frames. At 44100 Hz, a sound asked for with a 0.5 s
    // delay whose bank arrives 8820 frames later has 0.3 s left; an overdue one starts at once.
    const float gone = static_cast<float>(_framesMixed - w.askedAt) / static_cast<float>(_outputRate);
    // If the mixer has been muted meanwhile, Play starts nothing and the request is dropped.
    Play(_soundNames[static_cast<size_t>(w.name)], w.volume, std::max(w.delay - gone, 0.0f));
    w.name = -1;
  }
}

bool Mixer::Play(std::string_view name, float volume, float delay) {
  Adopt();
  if (!bankReady()) {
    // With no clips to look in yet, the promised names decide whether the request is valid.
    auto known = std::find(_soundNames.begin(), _soundNames.end(), name);
    if (known == _soundNames.end()) return false;
    if (_muted) return true;
    // A free slot, else the one asked for first.
    WaitingSound* slot = &_waiting[0];
    for (WaitingSound& w : _waiting) {
      if (w.name < 0) {
        slot = &w;
        break;
      }
      if (w.askedAt < slot->askedAt) slot = &w;
    }
    slot->name = static_cast<int>(known - _soundNames.begin());
    slot->volume = volume;
    // The delay is cleaned here because Adopt does arithmetic on it; the volume is stored as
    // given, since Play clamps it on replay.
    slot->delay = std::isfinite(delay) ? delay : 0.0f;
    slot->askedAt = _framesMixed;
    return true;
  }
  const SoundClip* clip = _bank->Find(name);
  // Music is refused as an effect. The name is checked before the mute, so an unknown one returns
  // false either way.
  if (clip == nullptr || clip->music || clip->samples.empty()) return false;
  if (_muted) return true;
  // A free voice, else the one that started first.
  Voice* slot = &_voices[0];
  // With every voice taken, the oldest is cut off for the new sound, even if it is still waiting
  // out its delay.
  for (auto& v : _voices) {
    if (v.clip == nullptr) {
      slot = &v;
      break;
    }
    if (v.started < slot->started) slot = &v;
  }
  slot->clip = clip;
  slot->position = 0.0;
  slot->volume = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f);
  float d = std::isfinite(delay) ? std::clamp(delay, 0.0f, 3600.0f) : 0.0f;
  slot->delayFrames = static_cast<int64_t>(static_cast<double>(d) * _outputRate);
  slot->started = ++_playCount;
  return true;
}

bool Mixer::PlayMusic(int channel, std::string_view name, float volume) {
  if (channel < 0 || channel >= Audio::kMusicChannels) return false;
  Adopt();
  Music& m = _music[static_cast<size_t>(channel)];
  if (!bankReady()) {
    if (std::find(_musicNames.begin(), _musicNames.end(), name) == _musicNames.end()) return false;
    m.clip = nullptr;
    m.waiting.assign(name);
    m.position = 0.0;
    m.volume = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f);
    return true;
  }
  const SoundClip* clip = _bank->Find(name);
  if (clip == nullptr || clip->samples.empty()) return false;
  // Position and volume are reset, but the channel's pitch carries over to the new clip.
  m.clip = clip;
  m.position = 0.0;
  m.volume = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f);
  return true;
}

void Mixer::StopMusic(int channel) {
  if (channel < 0 || channel >= Audio::kMusicChannels) return;
  _music[static_cast<size_t>(channel)].clip = nullptr;
  _music[static_cast<size_t>(channel)].waiting.clear();
}

// Music still waiting for the bank counts as playing, so callers see an accepted request at once.
bool Mixer::musicPlaying(int channel) const {
  if (channel < 0 || channel >= Audio::kMusicChannels) return false;
  const Music& m = _music[static_cast<size_t>(channel)];
  return m.clip != nullptr || !m.waiting.empty();
}

void Mixer::SetMusicPitch(int channel, float pitch) {
  // NaN has to be rejected here, since std::clamp would pass it through and spoil the play
  // position for good.
  if (channel < 0 || channel >= Audio::kMusicChannels || !std::isfinite(pitch)) return;
  _music[static_cast<size_t>(channel)].pitch = std::clamp(pitch, 0.25f, 4.0f);
}

float Mixer::musicPitch(int channel) const {
  return channel >= 0 && channel < Audio::kMusicChannels ? _music[static_cast<size_t>(channel)].pitch : 1.0f;
}

void Mixer::SetMusicVolume(int channel, float volume) {
  if (channel < 0 || channel >= Audio::kMusicChannels || !std::isfinite(volume)) return;
  _music[static_cast<size_t>(channel)].volume = std::clamp(volume, 0.0f, 1.0f);
}

float Mixer::musicVolume(int channel) const {
  return channel >= 0 && channel < Audio::kMusicChannels ? _music[static_cast<size_t>(channel)].volume : 0.0f;
}

void Mixer::StopAll() {
  for (auto& v : _voices) v.clip = nullptr;
  for (auto& m : _music) {
    m.clip = nullptr;
    m.waiting.clear();
  }
  // Without this, queued effects would still start when the bank arrives.
  for (auto& w : _waiting) w.name = -1;
}

// Includes voices still counting down their delay.
int Mixer::activeVoices() const {
  int n = 0;
  for (const auto& v : _voices) n += v.clip != nullptr;
  return n;
}

void Mixer::Mix(float* out, int frames) {
  Adopt();
  // Counted after Adopt, so the waits worked out there end at the start of this block.
  _framesMixed += frames;
  const float target = _muted ? 0.0f : 1.0f;
  // A full fade takes 0.01 s, which is 441 frames at 44100 Hz. Muting changes only this gain:
  // voices and music already playing keep advancing underneath.
  const float gainStep = 1.0f / (0.01f * static_cast<float>(_outputRate));
  for (int i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (auto& v : _voices) {
      if (v.clip == nullptr) continue;
      if (v.delayFrames > 0) {
        --v.delayFrames;
        continue;
      }
      const auto& s = v.clip->samples;
      auto idx = static_cast<size_t>(v.position);
      // Interpolation needs a following sample, so the voice ends on reaching the last one and
      // frees its slot.
      if (idx + 1 >= s.size()) {
        v.clip = nullptr;
        continue;
      }
      float frac = static_cast<float>(v.position - static_cast<double>(idx));
      sum += (s[idx] + (s[idx + 1] - s[idx]) * frac) * v.volume;
      // Converts the clip's rate to the output's: a 44100 Hz clip on a 48000 Hz output moves
      // 0.91875 samples per frame.
      v.position += static_cast<double>(v.clip->sampleRate) / _outputRate;
    }
    for (auto& m : _music) {
      if (m.clip == nullptr) continue;
      const auto& s = m.clip->samples;
      auto len = static_cast<double>(s.size());
      auto idx = static_cast<size_t>(m.position);
      // The last sample blends into the first, which keeps the loop smooth across its seam.
      size_t next = idx + 1 < s.size() ? idx + 1 : 0;
      float frac = static_cast<float>(m.position - static_cast<double>(idx));
      sum += (s[idx] + (s[next] - s[idx]) * frac) * m.volume;
      m.position += static_cast<double>(m.pitch) * m.clip->sampleRate / _outputRate;
      // The remainder is kept instead of restarting at 0, so the loop does not drift or click at
      // fractional speeds.
      if (m.position >= len) m.position = std::fmod(m.position, len);
    }
    if (_gain < target) {
      _gain = std::min(target, _gain + gainStep);
    } else if (_gain > target) {
      _gain = std::max(target, _gain - gainStep);
    }
    // Clipping comes last, on the whole sum, so many loud voices together still stay within -1..1.
    float sample = SoftClip(sum * kMasterVolume * _gain);
    out[2 * i] = sample;
    out[2 * i + 1] = sample;
  }
}

}  // namespace eng
