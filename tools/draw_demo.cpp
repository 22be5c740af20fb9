// Draws one sample frame of everything the renderer can show, to judge the look by eye:
//   tessaly-draw-demo [--window WxH] [--screenshot out.png] [--frames N] [--headless] [--field] [--texts]
// With --screenshot it renders a few frames, saves the picture and exits; otherwise it runs until the
// window is closed. --headless draws with the offscreen software rasteriser instead of a window.
// --texts adds a card of player-made titles in emoji and right-to-left scripts.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/command_line.h"
#include "engine/draw_list.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/sdl/platform_choice.h"
#include "engine/text.h"
#include "engine/trail.h"
#include "simulation/tuning.h"

using namespace eng;

namespace {

struct Planet {
  Color color;
  float radius;
  float orbitA;   // ellipse half-axes around the black hole
  float orbitB;
  float phase;
  float speed;
};

const Vec2 kHole{0.0f, 0.9f};

Vec2 OrbitPoint(const Planet& p, float t) {
  float a = p.phase + p.speed * t;
  return kHole + Vec2{std::cos(a) * p.orbitA, std::sin(a) * p.orbitB};
}

// The path a planet launched from `start` with `velocity` would take round the black hole.
void PredictPath(Vec2 start, Vec2 velocity, const Camera2D& camera, std::vector<Vec2>& points, std::vector<Color>& colors,
                 Color color) {
  points.clear();
  colors.clear();
  Vec2 p = start;
  Vec2 v = velocity;
  const int steps = 500;
  for (int i = 0; i < steps; ++i) {
    Vec2 d = kHole - p;
    float r2 = d.sqrMagnitude() + 0.05f;
    if (r2 < 0.5f * 0.5f) break;
    points.push_back(camera.WorldToScreen(p));
    float a = 1.0f - static_cast<float>(i) / static_cast<float>(steps - 1);
    colors.push_back(color.withAlpha(a));
    v += d.normalized() * (10.0f / r2) * 0.02f;
    p += v * 0.02f;
  }
  if (!colors.empty()) colors.pop_back();
}

void BuildFrame(DrawList& list, const Camera2D& camera, std::vector<Trail>& trails, const std::vector<Planet>& planets,
                float time, bool field, bool texts) {
  list.Clear();
  list.setClearColor(Color::Hex("#FAFAFA"));
  const float sw = camera.screenWidth();
  const float sh = camera.screenHeight();
  const float dp = std::min(sw, sh) / 360.0f;  // UI units: the short side is 360 dp wide

  if (field) {
    static std::vector<Vec2> strokes;
    strokes.clear();
    for (float x = -10.0f; x <= 10.0f; x += 0.5f) {
      for (float y = -10.0f; y <= 10.0f; y += 0.5f) {
        Vec2 d = kHole - Vec2{x, y};
        Vec2 f = d.normalized() * std::min(0.2f, 2.5f / (d.sqrMagnitude() + 0.1f));
        strokes.push_back({x, y});
        strokes.push_back(Vec2{x, y} + f);
      }
    }
    LineStyle fs;
    fs.color = Color{0, 0, 0, 0.25f};
    fs.width = 2.0f;
    fs.type = LineType::Discrete;
    fs.joins = Joins::None;
    fs.layer = DrawLayer::Field;
    list.AddLine(strokes, fs);
  }

  // The universe boundary.
  {
    static std::vector<Vec2> circle;
    circle.clear();
    const float radius = 4.7f;
    for (int i = 0; i < 100; ++i) {
      float a = static_cast<float>(i) / 100.0f * 2.0f * kPi;
      circle.push_back(Vec2{std::cos(a), std::sin(a)} * radius);
    }
    LineStyle bs;
    bs.color = Color{0, 0, 0, 0.14f};
    bs.width = 4.0f;
    bs.joins = Joins::Fill;
    bs.closed = true;
    bs.layer = DrawLayer::Field;
    list.AddLine(circle, bs);
  }

  // Gravity pulses contracting onto the black hole.
  for (int k = 0; k < 3; ++k) {
    float phase = std::fmod(time * 0.5f + static_cast<float>(k) / 3.0f, 1.0f);
    float scale = 3.0f - 2.0f * phase * phase;
    list.AddSprite(SpriteId::PulseRing, kHole, Vec2{0.9f, 0.9f} * scale, Color{0, 0, 0, 0.10f * phase * phase},
                   DrawLayer::Pulses);
  }

  // Trails, then the planets on top of them.
  for (size_t i = 0; i < planets.size(); ++i) {
    const Planet& p = planets[i];
    trails[i].Submit(list, camera, time, p.color.withAlpha(0.55f), p.radius * 1.1f, 0.0f, DrawLayer::Trails);
    list.AddSprite(SpriteId::PlanetDisc, OrbitPoint(p, time), Vec2{2 * p.radius, 2 * p.radius}, p.color, DrawLayer::Bodies);
  }

  // The black hole and its counter.
  list.AddSprite(SpriteId::BlackHole, kHole, Vec2{0.9f, 0.9f}, Color::Black(), DrawLayer::Bodies);
  TextStyle counter;
  counter.size = 0.42f;
  counter.color = Color::White();
  counter.font = Font::Medium;
  counter.align = TextAlign::Center;
  counter.valign = TextVAlign::Middle;
  counter.space = Space::World;
  counter.layer = DrawLayer::Labels;
  list.AddText("2", kHole, counter);

  // A zone that a planet has passed through, with its checkmark.
  const Vec2 zone{-2.3f, -1.9f};
  const Color green = Color::Hex("#43A047");
  list.AddSprite(SpriteId::ZoneRing, zone, Vec2{1.5f, 1.5f}, green, DrawLayer::Bodies);
  list.AddSprite(SpriteId::CheckBadge, zone, Vec2{0.55f, 0.55f}, green, DrawLayer::Labels);

  // A planet being pulled: the slingshot, the indicator and the preview of its path.
  const Color pulled = Color::Hex("#8E24AA");
  const Vec2 start{2.3f, -2.3f};
  const Vec2 finger = start - Vec2{0.95f, 0.75f};
  static std::vector<Vec2> path;
  static std::vector<Color> pathColors;
  PredictPath(start, (start - finger) * tuning::kSlingshotFactor, camera, path, pathColors, pulled);
  LineStyle preview;
  preview.width = 8.0f;
  preview.joins = Joins::Weld;
  preview.colors = LineColors::PerSegment;
  preview.texture = LineTexture::Dashed;
  preview.roundCaps = true;
  preview.textureScale = 1.0f;
  preview.textureOffset = -time * 1.5f;  // the dots run along the path, from the planet on
  preview.space = Space::Screen;
  preview.layer = DrawLayer::Preview;
  list.AddLine(path, preview, pathColors);

  const Vec2 pts[2] = {camera.WorldToScreen(start), camera.WorldToScreen(finger)};
  LineStyle sling;
  sling.color = pulled.withAlpha(0.9f);
  sling.width = 3.5f;
  sling.roundCaps = true;
  sling.space = Space::Screen;
  sling.layer = DrawLayer::Overlay;
  list.AddLine(pts, sling);
  list.AddSprite(SpriteId::PlanetDisc, start, Vec2{0.26f, 0.26f}, pulled, DrawLayer::Bodies);
  list.AddSprite(SpriteId::Indicator, finger, Vec2{0.12f, 0.12f}, pulled, DrawLayer::Overlay);

  // A top bar of icons.
  const Color iconColor{0, 0, 0, 0.54f};
  const char* icons[] = {"menu", "brush", "favorite", "home", "camera_alt", "settings"};
  float x = 28.0f * dp;
  for (const char* name : icons) {
    list.AddIcon(name, Vec2{x, 28.0f * dp}, 24.0f * dp, iconColor, DrawLayer::UI);
    x += 48.0f * dp;
  }

  // A bottom sheet card with a title, a wrapped body and two actions; its height follows the text.
  const float margin = 16.0f * dp;
  const float cardW = camera.portrait() ? std::min(sw - 2 * margin, 420.0f * dp) : std::min(sw * 0.45f, 300.0f * dp);
  TextStyle body;
  body.size = 14.0f * dp;
  body.color = Color{0, 0, 0, 0.6f};
  body.wrapWidth = cardW - 48.0f * dp;
  body.layer = DrawLayer::UI;
  const char* bodyText = "Send two planets once round the black hole. Pull back from a planet to aim.";
  TextMetrics bodySize = MeasureText(bodyText, body.size, body.font, body.wrapWidth);
  const float cardH = 24.0f * dp + 28.0f * dp + bodySize.height + 60.0f * dp;
  // Portrait: a bottom sheet. Landscape: a panel on the right, beside the universe.
  const Rect card = camera.portrait() ? Rect{(sw - cardW) * 0.5f, sh - cardH - margin, cardW, cardH}
                                      : Rect{sw - cardW - margin, (sh - cardH) * 0.5f + 24.0f * dp, cardW, cardH};
  list.AddRect(card, 4.0f * dp, Color::White(), DrawLayer::UI, 6.0f * dp);
  TextStyle title;
  title.size = 20.0f * dp;
  title.font = Font::Medium;
  title.color = Color{0, 0, 0, 0.87f};
  title.layer = DrawLayer::UI;
  list.AddText("Level 12", Vec2{card.x + 24.0f * dp, card.y + 20.0f * dp}, title);
  list.AddText(bodyText, Vec2{card.x + 24.0f * dp, card.y + 52.0f * dp}, body);
  TextStyle action;
  action.size = 14.0f * dp;
  action.font = Font::Medium;
  action.color = Color::Hex("#0288D1");
  action.align = TextAlign::Right;
  action.valign = TextVAlign::Middle;
  action.layer = DrawLayer::UI;
  list.AddText("START", Vec2{card.right() - 24.0f * dp, card.bottom() - 26.0f * dp}, action);
  list.AddText("CANCEL", Vec2{card.right() - 100.0f * dp, card.bottom() - 26.0f * dp}, action);

  // A round action button sitting on the card's top edge.
  const Vec2 fab{card.right() - 44.0f * dp, card.y};
  list.AddCircle(fab, 28.0f * dp, Color::Hex("#0288D1"), DrawLayer::Dialogs, 6.0f * dp);
  list.AddIcon("add", fab, 24.0f * dp, Color::White(), DrawLayer::Dialogs);

  // A toast above the card.
  TextStyle toast;
  toast.size = 14.0f * dp;
  toast.color = Color::White();
  toast.align = TextAlign::Center;
  toast.valign = TextVAlign::Middle;
  toast.layer = DrawLayer::UI;
  TextMetrics tm = MeasureText("Saved", toast.size);
  const Vec2 tc{card.center().x - 40.0f * dp, card.y - 40.0f * dp};
  list.AddRect(Rect{tc.x - tm.width * 0.5f - 16.0f * dp, tc.y - 16.0f * dp, tm.width + 32.0f * dp, 32.0f * dp}, 16.0f * dp,
               Color{0.2f, 0.2f, 0.2f, 0.9f}, DrawLayer::UI);
  list.AddText("Saved", tc, toast);

  if (texts) {
    // Titles and names as players type them: emoji, Arabic, Hebrew, and the two mixed.
    const char* samples[] = {"Orbit \xF0\x9F\x8C\x8D\xF0\x9F\x9A\x80",
                             "\xD9\x85\xD8\xAF\xD8\xA7\xD8\xB1 \xD8\xA7\xD9\x84\xD9\x83\xD9\x88\xD8\xA7\xD9\x83\xD8\xA8",
                             "\xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C",
                             "Level 3 \xE2\x80\x94 \xD9\x85\xD8\xAF\xD8\xA7\xD8\xB1"};
    const Rect panel{margin, 72.0f * dp, sw - 2 * margin, 4 * 36.0f * dp + 16.0f * dp};
    list.AddRect(panel, 4.0f * dp, Color::White(), DrawLayer::UI, 4.0f * dp);
    TextStyle line;
    line.size = 18.0f * dp;
    line.color = Color{0, 0, 0, 0.87f};
    line.wrapWidth = panel.width - 32.0f * dp;
    line.layer = DrawLayer::UI;
    float y = panel.y + 12.0f * dp;
    for (const char* sample : samples) {
      list.AddText(sample, Vec2{panel.x + 16.0f * dp, y}, line);
      y += 36.0f * dp;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int width = 540;
  int height = 960;
  std::string screenshot;
  int frames = -1;
  bool headless = false;
  bool field = false;
  bool texts = false;
  CommandLine flags("tessaly-draw-demo", "tessaly-draw-demo [options]");
  flags.WindowSize("--window", "window size in points (default 540x960)", width, height)
      .Text("--screenshot", "FILE", "render a few frames, save the last as a PNG and exit", screenshot)
      .WholeNumber("--frames", "N", "quit after N frames (default: when the window closes)", 1, 100000000, frames)
      .Switch("--headless", "draw with the offscreen software rasteriser instead of a window", headless)
      .Switch("--field", "show the gravity field", field)
      .Switch("--texts", "add a card of player-made titles in emoji and right-to-left scripts", texts);
  if (auto code = flags.Parse(argc, argv)) return *code;
  if (frames < 0 && !screenshot.empty()) frames = 3;

  SdlPlatformOptions window;
  window.width = width;
  window.height = height;
  std::unique_ptr<Platform> platform = CreatePlatform(headless, window);
  if (!platform) return 1;

  std::vector<Planet> planets = {
      {Color::Hex("#F44336"), 0.12f, 1.7f, 1.3f, 0.4f, 0.9f},
      {Color::Hex("#1E88E5"), 0.15f, 2.6f, 2.2f, 2.6f, 0.55f},
      {Color::Hex("#FFB300"), 0.10f, 1.2f, 1.6f, 4.4f, 1.2f},
  };
  std::vector<Trail> trails(planets.size());
  const float now = 6.0f;
  for (size_t i = 0; i < planets.size(); ++i) {
    trails[i].setDuration(2.5f);
    for (float t = now - 3.0f; t <= now; t += 1.0f / 60.0f) trails[i].AddPoint(OrbitPoint(planets[i], t), t);
  }

  Input input;
  Camera2D camera;
  DrawList list;
  for (int frame = 0; frames < 0 || frame < frames; ++frame) {
    input.BeginFrame();
    if (!platform->PumpEvents(input) || input.GetKeyDown(Key::Escape)) break;
    camera.setScreenSize(static_cast<float>(platform->windowWidth()), static_cast<float>(platform->windowHeight()));
    // In landscape the universe moves left to leave the right side to the panel.
    camera.setCenter(camera.portrait() ? Vec2{} : Vec2{camera.worldWidth() * 0.22f, 0.0f});
    BuildFrame(list, camera, trails, planets, now, field, texts);
    platform->Present(list, camera);
  }
  if (!screenshot.empty() && !platform->SaveScreenshot(screenshot)) return 1;
  return 0;
}
