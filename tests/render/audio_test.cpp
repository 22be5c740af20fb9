#include "engine/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <vector>

#include "engine/headless/recording_audio.h"
#include "engine/log.h"
#include "engine/sdl/sdl_audio.h"

using eng::AudioCall;
using eng::Mixer;
using eng::SoundBank;
using eng::SoundClip;

namespace {

float Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  float m = 0;
  for (size_t i = from; i < std::min(to, s.size()); ++i) m = std::max(m, std::fabs(s[i]));
  return m;
}

TEST(SoundBank, BuiltinSoundsAreAudibleBoundedAndStartAndEndInSilence) {
  auto bank = SoundBank::Builtin();
  for (const auto& names : {eng::BuiltinSoundNames(), eng::BuiltinMusicNames()}) {
    for (const auto& name : names) {
      const SoundClip* c = bank->Find(name);
      ASSERT_NE(c, nullptr) << name;
      ASSERT_GT(c->samples.size(), 100u) << name;
      float peak = Peak(c->samples);
      EXPECT_GT(peak, 0.1f) << name;
      EXPECT_LE(peak, 1.0f) << name;
      if (c->music) {
        // A loop must meet itself: the step across the seam is like any other step.
        float seam = std::fabs(c->samples.front() - c->samples.back());
        float typical = 0;
        for (size_t i = 1; i < c->samples.size(); ++i) typical = std::max(typical, std::fabs(c->samples[i] - c->samples[i - 1]));
        EXPECT_LE(seam, typical * 1.01f) << name;
      } else {
        EXPECT_EQ(c->samples.front(), 0.0f) << name;
        EXPECT_EQ(c->samples.back(), 0.0f) << name;
      }
    }
  }
  EXPECT_LT(bank->Find("pop")->seconds(), 0.3f);
  EXPECT_NEAR(bank->Find("ambient")->seconds(), 16.0f, 0.01f);
  EXPECT_EQ(SoundBank::Builtin().get(), bank.get());  // synthesised once while in use
}

// A bank with a music clip whose samples are their own position, so mixing shows the read speed.
std::shared_ptr<SoundBank> RampBank() {
  auto bank = std::make_shared<SoundBank>();
  SoundClip ramp{"ramp", 1000, true, {}};
  for (int i = 0; i < 1000; ++i) ramp.samples.push_back(static_cast<float>(i) / 2000.0f);
  bank->Add(ramp);
  SoundClip blip{"blip", 1000, false, std::vector<float>(100, 0.25f)};
  bank->Add(blip);
  return bank;
}

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() : mixer(RampBank(), 1000) {}
  std::vector<float> Mix(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    mixer.Mix(out.data(), frames);
    std::vector<float> left;
    for (int i = 0; i < frames; ++i) left.push_back(out[static_cast<size_t>(2 * i)]);
    return left;
  }
  Mixer mixer;
};

// The bank arrives while the mixer already runs, as the built-in one does at start.
TEST(MixerWaitingForItsBank, WhatWasAskedBeforeTheBankArrivedPlaysWhenItDoes) {
  std::promise<std::shared_ptr<const SoundBank>> made;
  Mixer mixer(made.get_future().share(), {"blip"}, {"ramp"}, 1000);
  auto mix = [&](int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    mixer.Mix(out.data(), frames);
    return out;
  };
  EXPECT_FALSE(mixer.bankReady());
  EXPECT_TRUE(mixer.PlayMusic(0, "ramp", 1.0f));
  EXPECT_TRUE(mixer.musicPlaying(0));
  EXPECT_TRUE(mixer.Play("blip", 1.0f, 0.05f));   // due in 50 ms
  EXPECT_TRUE(mixer.Play("blip", 1.0f, 10.0f));   // due in 10 s
  EXPECT_FALSE(mixer.Play("nothing", 1.0f, 0));   // unknown before the bank as after it
  EXPECT_FALSE(mixer.PlayMusic(1, "nothing", 1.0f));
  EXPECT_EQ(Peak(mix(200)), 0.0f);  // silence while the bank is being made
  made.set_value(RampBank());
  auto out = mix(10);
  EXPECT_TRUE(mixer.bankReady());
  EXPECT_TRUE(mixer.musicPlaying(0));
  EXPECT_GT(Peak(out), 0.0f);
  // The first effect was due 150 ms ago and plays at once; the second still waits its time.
  EXPECT_EQ(mixer.activeVoices(), 2);
  mix(200);
  EXPECT_EQ(mixer.activeVoices(), 1);
  mixer.StopMusic(0);
  EXPECT_FALSE(mixer.musicPlaying(0));
}

TEST(MixerWaitingForItsBank, StoppedMusicAndMutedEffectsDoNotStartWhenTheBankArrives) {
  std::promise<std::shared_ptr<const SoundBank>> made;
  Mixer mixer(made.get_future().share(), {"blip"}, {"ramp"}, 1000);
  ASSERT_TRUE(mixer.PlayMusic(0, "ramp", 1.0f));
  mixer.StopMusic(0);
  mixer.SetMuted(true);
  EXPECT_TRUE(mixer.Play("blip", 1.0f, 0.0f));
  mixer.SetMuted(false);
  made.set_value(RampBank());
  std::vector<float> out(200);
  mixer.Mix(out.data(), 100);
  EXPECT_FALSE(mixer.musicPlaying(0));
  EXPECT_EQ(mixer.activeVoices(), 0);
  EXPECT_EQ(Peak(out), 0.0f);
}

TEST(SoundBank, MadeLaterItIsTheSameBank) {
  SoundBank::Later later = SoundBank::BuiltinLater();
  auto now = SoundBank::Builtin();
  EXPECT_EQ(later.get().get(), now.get());
}

TEST_F(MixerTest, PitchChangesHowFastMusicIsRead) {
  ASSERT_TRUE(mixer.PlayMusic(0, "ramp", 1.0f));
  auto normal = Mix(100);
  mixer.StopMusic(0);
  ASSERT_TRUE(mixer.PlayMusic(0, "ramp", 1.0f));
  mixer.SetMusicPitch(0, 2.0f);
  auto fast = Mix(100);
  // Sample k at pitch 2 is what sample 2k is at pitch 1 (before the output limiter bends anything).
  for (int k = 1; k < 50; ++k) EXPECT_NEAR(fast[static_cast<size_t>(k)], normal[static_cast<size_t>(2 * k)], 1e-4f) << k;
  mixer.SetMusicPitch(0, 100.0f);
  EXPECT_EQ(mixer.musicPitch(0), 4.0f);
  mixer.SetMusicPitch(0, std::nanf(""));
  EXPECT_EQ(mixer.musicPitch(0), 4.0f);
}

TEST_F(MixerTest, DelayedSoundsStartLater) {
  ASSERT_TRUE(mixer.Play("blip", 1.0f, 0.05f));  // 50 frames at 1000 Hz
  auto out = Mix(200);
  EXPECT_EQ(Peak(out, 0, 50), 0.0f);
  EXPECT_GT(Peak(out, 50, 140), 0.1f);
  EXPECT_EQ(Peak(out, 160, 200), 0.0f);
  EXPECT_EQ(mixer.activeVoices(), 0);
}

TEST_F(MixerTest, MutingSilencesSmoothlyAndKeepsMusicGoing) {
  ASSERT_TRUE(mixer.PlayMusic(1, "ramp", 1.0f));
  Mix(100);
  mixer.SetMuted(true);
  auto fading = Mix(100);
  EXPECT_GT(Peak(fading, 0, 3), 0.0f);       // no click: it fades over 10 ms
  EXPECT_EQ(Peak(fading, 20, 100), 0.0f);
  EXPECT_TRUE(mixer.Play("blip", 1.0f, 0.0f));  // accepted, but nothing starts
  EXPECT_EQ(mixer.activeVoices(), 0);
  EXPECT_TRUE(mixer.musicPlaying(1));
  mixer.SetMuted(false);
  auto back = Mix(100);
  EXPECT_GT(Peak(back, 50, 100), 0.0f);
}

TEST_F(MixerTest, UnknownNamesAndChannelsAreRefused) {
  EXPECT_FALSE(mixer.Play("nope", 1, 0));
  EXPECT_FALSE(mixer.Play("ramp", 1, 0));  // music is not an effect
  EXPECT_FALSE(mixer.PlayMusic(2, "ramp", 1));
  EXPECT_FALSE(mixer.PlayMusic(-1, "ramp", 1));
  EXPECT_FALSE(mixer.PlayMusic(0, "nope", 1));
}

TEST_F(MixerTest, ManySoundsAtOnceReuseTheOldestVoice) {
  for (int i = 0; i < Mixer::kVoices + 10; ++i) EXPECT_TRUE(mixer.Play("blip", 1.0f, 0.0f));
  EXPECT_EQ(mixer.activeVoices(), Mixer::kVoices);
  auto out = Mix(10);
  for (float v : out) EXPECT_LE(std::fabs(v), 1.0f);  // the limiter keeps a pile-up in range
}

TEST(RecordingAudio, RemembersWhatWasPlayed) {
  eng::LogCapture log;
  eng::RecordingAudio audio;
  EXPECT_TRUE(audio.PlaySound("pop"));
  audio.SetMuted(true);
  EXPECT_TRUE(audio.PlaySound("pop", 0.5f, 0.2f));
  EXPECT_FALSE(audio.PlaySound("boom"));
  EXPECT_TRUE(audio.PlayMusic(0, "ambient"));
  EXPECT_FALSE(audio.PlayMusic(3, "ambient"));
  audio.SetMusicPitch(1.6f);
  EXPECT_EQ(audio.CountSounds("pop"), 2);
  EXPECT_TRUE(audio.muted());
  EXPECT_EQ(audio.musicPitch(0), 1.6f);
  EXPECT_EQ(audio.musicPitch(1), 1.6f);
  EXPECT_TRUE(audio.musicPlaying(0));
  EXPECT_FALSE(audio.musicPlaying(1));
  const auto& calls = audio.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_FALSE(calls[0].muted);
  EXPECT_EQ(calls[1].kind, AudioCall::Kind::Mute);
  EXPECT_TRUE(calls[2].muted);
  EXPECT_EQ(calls[2].delay, 0.2f);
  EXPECT_TRUE(log.Contains("boom"));
}

TEST(SdlAudio, PlaysWithOrWithoutASoundDevice) {
  eng::SdlAudio audio;  // falls back to SDL's dummy driver on machines with no sound
  EXPECT_TRUE(audio.deviceOpen()) << audio.driverName();
  EXPECT_TRUE(audio.PlaySound("pop"));
  EXPECT_TRUE(audio.PlaySound("success", 0.5f, 0.1f));
  EXPECT_FALSE(audio.PlaySound("nope"));
  EXPECT_TRUE(audio.PlayMusic(0, "ambient", 0.6f));
  audio.SetMusicPitch(1.3f);
  EXPECT_FLOAT_EQ(audio.musicPitch(1), 1.3f);
  audio.SetMuted(true);
  EXPECT_TRUE(audio.muted());
}

}  // namespace
