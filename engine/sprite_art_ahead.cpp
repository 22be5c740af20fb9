/*
 * Draws sprites with GenerateSprite on threads of their own and keeps each result as a future in
 * one process-wide list. PrepareSpriteArt adds an entry for each new key, and
 * TakePreparedSpriteArt removes the matching entry and waits for its picture. One mutex guards the
 * list, but not the drawing.
 */
#include "engine/sprite_art_ahead.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <system_error>

#include "engine/log.h"
#include "engine/sprite_art.h"

namespace eng {

namespace {

struct Prepared {
  SpriteArtKey key;
  std::future<Image> art;  // empty when GenerateSprite refused it
};

std::mutex& PreparedMutex() {
  static std::mutex m;
  return m;
}

std::vector<Prepared>& PreparedArt() {
  static std::vector<Prepared> art;
  return art;
}

bool Same(const SpriteArtKey& a, const SpriteArtKey& b) { return a.id == b.id && a.size == b.size; }

}  // namespace

void PrepareSpriteArt(const std::vector<SpriteArtKey>& keys) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)keys;
#else
  std::lock_guard<std::mutex> lock(PreparedMutex());
  std::vector<Prepared>& prepared = PreparedArt();
  for (const SpriteArtKey& key : keys) {
    if (std::any_of(prepared.begin(), prepared.end(), [&](const Prepared& p) { return Same(p.key, key); })) continue;
    try {
      // The async policy forces a new thread; the default one could put the drawing off until
      // get(). The key is captured by value because the caller's vector may be gone by then.
      prepared.push_back(Prepared{key, std::async(std::launch::async, [key] {
                                    Image image;
                                    if (!GenerateSprite(key.id, key.size, image)) image = Image{};
                                    return image;
                                  })});
    } catch (const std::system_error& e) {
      // No thread to be had: the art is drawn when first needed instead.
      Log::warn("Sprite art is drawn when needed: no thread ({0})", e.what());
      // The remaining keys are skipped, while drawings already started stay in the list.
      return;
    }
  }
#endif
}

bool TakePreparedSpriteArt(SpriteId id, int size, Image& out) {
  std::future<Image> art;
  {
    std::lock_guard<std::mutex> lock(PreparedMutex());
    std::vector<Prepared>& prepared = PreparedArt();
    const SpriteArtKey key{id, size};
    auto it = std::find_if(prepared.begin(), prepared.end(), [&](const Prepared& p) { return Same(p.key, key); });
    if (it == prepared.end()) return false;
    art = std::move(it->art);
    prepared.erase(it);
  }
  // The wait comes after the lock is released, so a slow drawing does not hold up other callers.
  Image image = art.get();
  if (image.empty()) return false;
  out = std::move(image);
  return true;
}

}  // namespace eng
