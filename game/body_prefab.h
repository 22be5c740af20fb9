#pragma once
// The "Prefabs/Body" object: a body with its physical parts and the views that follow it (slingshot,
// trail, preview, pulse), wired here because this is the one place that knows them all.
#include "engine/scene.h"

void RegisterBodyPrefab(eng::Scene& scene);
