#pragma once
// The scene's shared HTTP client, polled once per frame by the scene, so that every manager's
// requests complete on the main thread between hooks.
#include "engine/http.h"
#include "engine/scene.h"

// Creates the client (and its per-frame poll) on first use.
eng::HttpClient& SceneHttpClient(eng::Scene& scene);
