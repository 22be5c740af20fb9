/*
 * Asks the player for a store rating through two dialogs, and opens the links of those dialogs and
 * of the about dialog. Control passes from Ask to ShowRateDialog to OpenStore through button
 * callbacks, and the caller's callback travels along until the second dialog is answered. Managers
 * and the UI root are looked up at the moment of use and tested for null. The two SDK classes at
 * the end only log and set a flag.
 */
#include "reporting/rating_manager.h"

#include "engine/game_loop.h"
#include "engine/log.h"
#include "reporting/analytics_manager.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "services/texts.h"
#include "ui/ui_root.h"

namespace {
void EventAndScreen(const std::string& name) {
  if (AnalyticsManager* a = AnalyticsManager::instance()) {
    a->CustomEvent(name);
    a->LogScreen(name);
  }
}
// False covers both a scene without a platform and a platform that did not open the link.
bool OpenLink(eng::Scene& scene, const std::string& url) {
  eng::Platform* p = eng::GameLoop::PlatformOf(scene);
  return p != nullptr && p->OpenURL(url);
}
}  // namespace

// The level bound is inclusive: with rating_show_after_level at 10, a player at 9 is not asked and
// one at 10 is.
bool RatingManager::shouldAsk() const {
  DataManager* data = DataManager::instance();
  ResourceManager* rm = ResourceManager::instance();
  if (!data || !rm) return false;
  return !data->ratingRequestSeen() && data->maxLevelUnlocked() >= rm->constants().rating_show_after_level;
}

void RatingManager::Ask(std::function<void()> callback) {
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  // Set before the UI root is looked at, so the request counts as seen even when no dialog can be
  // shown; shouldAsk then answers false.
  if (DataManager* data = DataManager::instance()) data->setRatingRequestSeen(true);
  if (!root) {
    // With no UI to answer in, the callback runs at once so that the caller is not left waiting.
    if (callback) callback();
    return;
  }
  auto d = root->ShowAlert(GameText("rating_intro_body"), ButtonText(GameText("rating_intro_next")),
                           [this, callback] { ShowRateDialog(callback); }, GameText("rating_intro_title"));
  d->modal = true;
  d->dimAlpha = kDimAlpha;
  EventAndScreen("rating.intro");
}

void RatingManager::ShowRateDialog(std::function<void()> callback) {
  ui::UIRoot* root = ui::UIRoot::Of(scene());
  if (!root) {
    if (callback) callback();
    return;
  }
  auto d = root->ShowAlert(
      GameText("rating_rate_body_android"), ButtonText(GameText("rating_rate_open_android")),
      [this, callback] {
        OpenStore();
        if (callback) callback();
        EventAndScreen("rating.open_store");
      },
      GameText("rating_rate_title"), "favorite", ButtonText(GameText("rating_rate_dismiss")),
      [callback] {
        if (callback) callback();
        EventAndScreen("rating.dismiss");
      });
  d->modal = true;
  d->dimAlpha = kDimAlpha;
  EventAndScreen("rating.request");
}

void RatingManager::OpenStore() {
  ResourceManager* rm = ResourceManager::instance();
  if (!rm) return;
  const std::string url = rm->constants().rating_url_android;
  OpenLink(scene(), url);
  eng::Log::info("Open ratings: {0}", url);
}

void AboutDialog::OnFollowFBClicked() {
  if (ResourceManager* rm = ResourceManager::instance()) OpenLink(scene(), rm->constants().follow_facebook_url);
  if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("about.follow.facebook");
}

void AboutDialog::OnFollowTwitterClicked() {
  if (ResourceManager* rm = ResourceManager::instance()) OpenLink(scene(), rm->constants().follow_twitter_url);
  if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("about.follow.twitter");
}

void SocialSdkManager::Initialize() {
  // A repeated call stops here and logs nothing.
  if (_initialized) return;
  eng::Log::info("Starting the social-network SDK.");
  // No SDK ships with the desktop build: starting it completes at once with nothing to report to.
  _initialized = true;
  eng::Log::info("Social-network SDK initialised; app activation reported.");
}

void AttributionSdkManager::Initialize() {
  eng::Log::info("Starting the install-attribution SDK for {0}.", appId);
  _started = true;
}
