#include "server/upload.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "services/text_check.h"

namespace srv {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kCreationTypeLevel = 1;
constexpr int kCreationTypeExhibit = 2;
constexpr int kVisibilityPublic = 2;

// Measured on the raw text so that a hostile body cannot make any later walk recurse deeply.
bool NestingWithin(std::string_view body, int maxDepth) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : body) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') --depth;
  }
  return true;
}

// Collects the first fault; every check after it is skipped.
class Checker {
 public:
  bool failed() const { return !_message.empty(); }
  const std::string& message() const { return _message; }
  void Fail(const std::string& path, const std::string& what) {
    if (!failed()) _message = path + " " + what;
  }

  // Missing members read as their zero value, as the record reader does; present ones must fit.
  const Json* Member(const Json& obj, const char* name) {
    auto it = obj.find(name);
    return it == obj.end() ? nullptr : &*it;
  }

  void Object(const Json& obj, const std::string& path) {
    if (!obj.is_object()) Fail(path, "must be an object");
  }

  void Bool(const Json& obj, const char* name, const std::string& path) {
    if (const Json* v = Member(obj, name); v && !v->is_boolean()) Fail(path + "." + name, "must be true or false");
  }

  // A float field: any JSON number that is finite as a 32-bit float.
  void Float(const Json& obj, const char* name, const std::string& path) {
    const Json* v = Member(obj, name);
    if (!v) return;
    if (!v->is_number()) return Fail(path + "." + name, "must be a number");
    double d = v->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
      Fail(path + "." + name, "must be a finite number");
  }

  std::optional<long long> Int(const Json& obj, const char* name, const std::string& path, long long min,
                               long long max) {
    const Json* v = Member(obj, name);
    if (!v) return 0;
    if (!v->is_number_integer()) {
      Fail(path + "." + name, "must be a whole number");
      return std::nullopt;
    }
    long long n = 0;
    if (v->is_number_unsigned()) {
      auto u = v->get<std::uint64_t>();
      n = u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()) ? std::numeric_limits<long long>::max()
                                                                                 : static_cast<long long>(u);
    } else {
      n = v->get<long long>();
    }
    if (n < min || n > max) {
      Fail(path + "." + name, "must be from " + std::to_string(min) + " to " + std::to_string(max));
      return std::nullopt;
    }
    return n;
  }

  std::string Text(const Json& obj, const char* name, const std::string& path) {
    const Json* v = Member(obj, name);
    if (!v) return "";
    if (!v->is_string()) {
      Fail(path + "." + name, "must be a text");
      return "";
    }
    return v->get<std::string>();
  }

  void Vec(const Json& obj, const char* name, const std::string& path, std::initializer_list<const char*> parts) {
    const Json* v = Member(obj, name);
    if (!v) return;
    std::string p = path + "." + name;
    Object(*v, p);
    if (failed()) return;
    for (const char* part : parts) Float(*v, part, p);
  }

  void Body(const Json& body, const std::string& path) {
    Object(body, path);
    if (failed()) return;
    Int(body, "type", path, 0, 3);
    Vec(body, "position", path, {"x", "y"});
    Vec(body, "velocity", path, {"x", "y"});
    Bool(body, "dynamic", path);
    Float(body, "effect", path);
    Bool(body, "absorbing", path);
    Bool(body, "isZone", path);
    Float(body, "mass", path);
    Vec(body, "color", path, {"r", "g", "b", "a"});
    Float(body, "radius", path);
    Int(body, "goal", path, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    Bool(body, "fixedOrientation", path);
  }

  // Finite numbers everywhere, also in members the record does not declare (they are stored as sent).
  void AllNumbersFinite(const Json& j, const std::string& path) {
    if (failed()) return;
    if (j.is_number_float() && !std::isfinite(j.get<double>())) return Fail(path, "must be a finite number");
    if (j.is_object())
      for (auto it = j.begin(); it != j.end() && !failed(); ++it) AllNumbersFinite(it.value(), path + "." + it.key());
    if (j.is_array())
      for (std::size_t i = 0; i < j.size() && !failed(); ++i) AllNumbersFinite(j[i], path + "[" + std::to_string(i) + "]");
  }

 private:
  std::string _message;
};

UploadResult Reject(int status, const char* error, std::string message) {
  UploadResult r;
  r.status = status;
  r.error = error;
  r.message = std::move(message);
  return r;
}

}  // namespace

bool IsLevelId(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

UploadResult ReadUpload(std::string_view body, const UploadLimits& limits, const TextCheck& textCheck) {
  if (body.size() > limits.maxBytes)
    return Reject(413, "payload_too_large",
                  "the body has " + std::to_string(body.size()) + " bytes; at most " + std::to_string(limits.maxBytes) +
                      " are accepted");
  if (body.empty()) return Reject(400, "invalid_json", "the body is empty; an upload is a JSON object");
  if (!NestingWithin(body, limits.maxDepth))
    return Reject(400, "invalid_json", "the body nests deeper than " + std::to_string(limits.maxDepth) + " levels");

  Json root;
  try {
    root = Json::parse(body.begin(), body.end());
  } catch (const Json::exception& e) {  // parse errors and number overflow alike
    return Reject(400, "invalid_json", std::string("the body is not valid JSON: ") + e.what());
  }

  Checker c;
  c.Object(root, "body");
  if (c.failed()) return Reject(400, "invalid_json", c.message());
  const Json* data = c.Member(root, "creationData");
  if (!data) return Reject(400, "invalid_creation", "creationData is missing");
  Upload up;
  up.userId = c.Text(root, "userId", "body");
  c.Int(root, "timestamp", "body", std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
  c.Object(*data, "creationData");
  if (c.failed()) return Reject(400, "invalid_creation", c.message());

  const std::string p = "creationData";
  up.id = c.Text(*data, "id", p);
  if (!c.failed() && !IsLevelId(up.id))
    c.Fail(p + ".id", "must be a UUID in lowercase 8-4-4-4-12 form");
  auto type = c.Int(*data, "creationType", p, 0, std::numeric_limits<int>::max());
  if (!c.failed() && *type != kCreationTypeLevel && *type != kCreationTypeExhibit)
    c.Fail(p + ".creationType", "must be 1 (Level) or 2 (Exhibit)");
  auto visibility = c.Int(*data, "visibility", p, 0, std::numeric_limits<int>::max());
  if (!c.failed() && *visibility != kVisibilityPublic) c.Fail(p + ".visibility", "must be 2 (Public)");
  std::string title = c.Text(*data, "title", p);
  std::string description = c.Text(*data, "description", p);
  std::string username = c.Text(*data, "username", p);

  if (const Json* universe = c.Member(*data, "universe"); universe && !c.failed()) {
    std::string up_ = p + ".universe";
    c.Object(*universe, up_);
    if (!c.failed()) {
      if (const Json* bodies = c.Member(*universe, "bodies")) {
        if (!bodies->is_array()) {
          c.Fail(up_ + ".bodies", "must be a list");
        } else if (bodies->size() > static_cast<std::size_t>(limits.maxBodies)) {
          c.Fail(up_ + ".bodies", "holds " + std::to_string(bodies->size()) + " bodies; at most " +
                                      std::to_string(limits.maxBodies) + " are accepted");
        } else {
          for (std::size_t i = 0; i < bodies->size() && !c.failed(); ++i)
            c.Body((*bodies)[i], up_ + ".bodies[" + std::to_string(i) + "]");
        }
      }
      if (const Json* boundary = c.Member(*universe, "boundary"); boundary && !c.failed()) {
        c.Object(*boundary, up_ + ".boundary");
        if (!c.failed()) c.Float(*boundary, "radius", up_ + ".boundary");
      }
      c.Bool(*universe, "holdToChangeSize", up_);
      c.Bool(*universe, "collisionsDisabled", up_);
    }
  }
  if (const Json* tmpl = c.Member(*data, "bodyTemplate"); tmpl && !c.failed()) c.Body(*tmpl, p + ".bodyTemplate");
  c.AllNumbersFinite(*data, p);
  if (c.failed()) return Reject(400, "invalid_creation", c.message());

  if (title.empty()) return Reject(400, "invalid_creation", "creationData.title is empty; a public creation needs one");
  if (username.empty())
    return Reject(400, "invalid_creation", "creationData.username is empty; a public creation needs one");
  struct Named { const char* member; const std::string* text; };
  for (const Named& n : {Named{"username", &username}, Named{"title", &title}, Named{"description", &description}}) {
    auto finding = textCheck.Check(*n.text);
    if (finding == TextCheck::Finding::OffensiveWord)
      return Reject(400, "invalid_text", std::string("creationData.") + n.member + " holds an offensive word");
    if (finding == TextCheck::Finding::Address)
      return Reject(400, "invalid_text", std::string("creationData.") + n.member + " holds a web or mail address");
  }

  up.creationType = static_cast<int>(*type);
  up.visibility = static_cast<int>(*visibility);
  up.creationData = data->dump();
  UploadResult r;
  r.ok = true;
  r.status = 200;
  r.upload = std::move(up);
  return r;
}

}  // namespace srv
