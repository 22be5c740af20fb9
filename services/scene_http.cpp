#include "services/scene_http.h"

namespace {
// Wrapper type so that the scene's service of this kind is ours alone, whatever else the scene holds.
struct SharedHttp {
  eng::HttpClient client;
};
}  // namespace

eng::HttpClient& SceneHttpClient(eng::Scene& scene) {
  if (SharedHttp* existing = scene.service<SharedHttp>()) return existing->client;
  SharedHttp& created = scene.AddService<SharedHttp>();
  eng::HttpClient* client = &created.client;
  scene.AddFrameListener([client](float, float) { client->Poll(); });
  return created.client;
}
