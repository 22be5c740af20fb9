#pragma once
// Where the runtime frame and the services report analytics events. They sit below the analytics
// manager (reporting/), which is the scene's sink; a scene without one (the solver's throwaway
// games, most tests) reports to nobody, which is no fault.
#include <string>

#include "core/analytics_params.h"
#include "core/behavior.h"

class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;

  // Sends an event to every analytics service; the sink adds the common parameters.
  virtual void CustomEvent(const std::string& eventName, AnalyticsParams&& parameters) = 0;
  // The application gained (true) or lost (false) the input focus.
  virtual void RecordSession(bool focus) = 0;

  // The scene's sink, or null.
  static AnalyticsSink* Of(eng::Scene& scene) { return FindImplementation<AnalyticsSink>(&scene); }
};
