/*
 * Converts between JSON texts and the program's records for three exchanges: identity answers,
 * uploads and lists of levels. The readers parse with ParseJsonText, check shape and size, and
 * fill a local value that reaches the caller only when everything has passed, so a failed read
 * leaves `out` as it was. For lists, ListItem makes the items that WriteListAnswer packs into a
 * bounded text; on the other side ReadListAnswer unpacks them and LevelsFromItems then parses the
 * levels held inside as texts. Failures are reported as messages that name the offending field.
 */
#include "records/level_wire.h"

#include <charconv>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>


namespace wire {
namespace {

using Json = nlohmann::ordered_json;

// Compact output with keys in the order they were inserted. The `replace` handler turns invalid
// UTF-8 into U+FFFD; the default handler would throw on it.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The result is false in all cases, so that a reader can report and leave with one `return
// Fail(...)`. `error` may be null.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Accepts a text only if the whole of it is an int: "-5" passes, while "12a", "+5", " 5" and
// "3000000000" fail. `out` is written only on success. Twelve characters leave room for the
// longest int, "-2147483648", which has eleven.
bool ParseDecimalInt(const std::string& text, int& out) {
  if (text.empty() || text.size() > 12) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  int value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return false;
  out = value;
  return true;
}

bool ReadAttribute(const Json& item, const char* name, ResponseItemAttributesData& out, std::string* error) {
  auto it = item.find(name);
  // An absent or null attribute is no error: `out` keeps what it held, and it is left to the user
  // of the value to object.
  if (it == item.end() || it->is_null()) return true;
  if (!it->is_object()) return Fail(error, std::string(name) + ": expected an object");
  for (const char* kind : {"S", "N"}) {
    auto v = it->find(kind);
    if (v == it->end() || v->is_null()) continue;
    if (!v->is_string()) return Fail(error, std::string(name) + "." + kind + ": expected a text");
    (kind[0] == 'S' ? out.S : out.N) = v->get<std::string>();
  }
  return true;
}

Json Attribute(const char* kind, const std::string& value) {
  Json a = Json::object();
  a[kind] = value;
  return a;
}

// Counted before the record is read, so that an oversized list is refused without reading it.
bool TooManyBodies(const Json& data, std::size_t maxBodies, std::string& message) {
  const auto universe = data.find("universe");
  // False here means only "not too many". The caller goes on to FromJson with a missing or
  // misshapen list.
  if (universe == data.end() || !universe->is_object()) return false;
  const auto bodies = universe->find("bodies");
  if (bodies == universe->end() || !bodies->is_array()) return false;
  if (bodies->size() <= maxBodies) return false;
  message = "creationData.universe.bodies holds " + std::to_string(bodies->size()) + " bodies; at most " +
            std::to_string(maxBodies) + " are accepted";
  return true;
}

// Leaves `request` and `creationText` at their defaults, so a refusal carries nothing of the
// upload but the message.
ReadUploadResult Refuse(UploadFault fault, std::string message) {
  ReadUploadResult r;
  r.fault = fault;
  r.message = std::move(message);
  return r;
}

// The length of n written in decimal; 0 counts as one digit, and 250 gives 3 after two divisions.
std::size_t DecimalDigits(std::size_t n) {
  std::size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Identity

std::string WriteIdentityAnswer(const IdentityAnswer& answer) {
  Json body = Json::object();
  body["identityId"] = answer.identityId;
  body["token"] = answer.token;
  return Dump(body);
}

bool ReadIdentityAnswer(std::string_view text, IdentityAnswer& out, std::string* error) {
  Json j;
  std::string why;
  if (!ParseJsonText(text, j, &why)) return Fail(error, why);
  if (!j.is_object()) return Fail(error, "expected an object");
  IdentityAnswer answer;
  // The pairs hold pointers into the local `answer`, so one loop checks and fills both fields.
  for (auto [name, field] : {std::pair{"identityId", &answer.identityId}, std::pair{"token", &answer.token}}) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return Fail(error, std::string(name) + ": expected a text");
    // Taken by reference, so an overlong text is refused before it is copied.
    const auto& value = it->get_ref<const std::string&>();
    if (value.empty() || value.size() > kMaxIdentityFieldBytes)
      return Fail(error, std::string(name) + ": expected 1 to " + std::to_string(kMaxIdentityFieldBytes) + " bytes");
    *field = value;
  }
  out = std::move(answer);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Upload

std::string WriteUpload(const RequestData& request) {
  Json body = Json::object();
  body["creationData"] = ToJson(request.creationData);
  body["userId"] = request.userId;
  body["timestamp"] = request.timestamp;
  return Dump(body);
}

ReadUploadResult ReadUpload(std::string_view body, const UploadLimits& limits) {
  // Checked ahead of the parse, so an oversized body costs no more than a look at its length.
  if (body.size() > limits.maxBytes)
    return Refuse(UploadFault::TooLarge, "the body has " + std::to_string(body.size()) + " bytes; at most " +
                                             std::to_string(limits.maxBytes) + " are accepted");
  if (body.empty()) return Refuse(UploadFault::InvalidJson, "the body is empty; an upload is a JSON object");

  // The records' parser guards nesting, object width and list length before it parses.
  Json root;
  std::string why;
  if (!ParseJsonText(body, root, &why)) {
    // Separates bad syntax from the parser's other refusals by the start of its message. The fault
    // is the same for both; only the wording differs, and the prefix is cut so that it isn't said
    // twice. A change to the parser's wording would send syntax errors to the second message.
    static constexpr std::string_view kInvalid = "invalid JSON: ";
    if (why.starts_with(kInvalid))
      return Refuse(UploadFault::InvalidJson, "the body is not valid JSON: " + why.substr(kInvalid.size()));
    return Refuse(UploadFault::InvalidJson, "the body is refused: " + why);
  }
  if (!root.is_object()) return Refuse(UploadFault::InvalidJson, "body must be an object");
  const auto data = root.find("creationData");
  if (data == root.end()) return Refuse(UploadFault::InvalidCreation, "creationData is missing");
  RequestData request;
  // `userId` and `timestamp` may be left out, and the request then keeps its defaults. When
  // present they must have the right type; even null is refused.
  if (const auto it = root.find("userId"); it != root.end()) {
    if (!it->is_string()) return Refuse(UploadFault::InvalidCreation, "body.userId must be a text");
    request.userId = it->get<std::string>();
  }
  if (const auto it = root.find("timestamp"); it != root.end()) {
    if (!it->is_number_integer()) return Refuse(UploadFault::InvalidCreation, "body.timestamp must be a whole number");
    // Informative only; a value beyond int is kept at the nearest end.
    if (it->is_number_unsigned()) {
      // Unsigned values are compared as unsigned, because one above the int64 range would turn
      // negative if read as signed. 3000000000 is kept as 2147483647.
      request.timestamp = it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                              ? std::numeric_limits<int>::max()
                              : static_cast<int>(it->get<std::uint64_t>());
    } else {
      const std::int64_t t = it->get<std::int64_t>();
      request.timestamp = t > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                          : t < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                                : static_cast<int>(t);
    }
  }
  if (!data->is_object()) return Refuse(UploadFault::InvalidCreation, "creationData must be an object");
  // Must come before FromJson, which would otherwise build the records of an oversized list first.
  if (TooManyBodies(*data, limits.maxBodies, why)) return Refuse(UploadFault::InvalidCreation, why);
  if (!FromJson(*data, request.creationData, &why))
    return Refuse(UploadFault::InvalidCreation, "creationData." + why);

  ReadUploadResult r;
  // The size that counts for storage is that of the text written anew from the record, which can
  // differ from what was sent in spacing. It has to be made before `request` is moved into the
  // result.
  r.creationText = ToJsonText(request.creationData);
  if (r.creationText.size() > kMaxCreationBytes)
    return Refuse(UploadFault::TooLarge, "creationData takes " + std::to_string(r.creationText.size()) +
                                             " bytes as stored; at most " + std::to_string(kMaxCreationBytes) +
                                             " are kept");
  r.request = std::move(request);
  return r;
}

// ---------------------------------------------------------------------------------------------------
// Lists

ResponseItemData ListItem(const std::string& id, int visibility, std::int64_t createdTimestamp,
                          const std::string& creationText, const std::string& userId, int creationType,
                          std::int64_t numFavorites) {
  // Numbers travel as decimal texts under N and the other values under S, the same split that
  // WriteListAnswer writes out.
  ResponseItemData item;
  item.id.S = id;
  item.visibility.N = std::to_string(visibility);
  item.createdTimestamp.N = std::to_string(createdTimestamp);
  item.creationData.S = creationText;
  item.userId.S = userId;
  item.creationType.N = std::to_string(creationType);
  item.numFavorites.N = std::to_string(numFavorites);
  return item;
}

ListAnswer WriteListAnswer(const std::vector<ResponseItemData>& items, std::size_t maxBytes) {
  static constexpr std::string_view kCount = "{\"Count\":";
  static constexpr std::string_view kItems = ",\"Items\":[";
  static constexpr std::string_view kEnd = "]}";
  std::vector<std::string> texts;
  std::size_t itemBytes = 0;
  for (const ResponseItemData& item : items) {
    if (texts.size() == kMaxListItems) break;
    Json j = Json::object();
    j["id"] = Attribute("S", item.id.S);
    j["visibility"] = Attribute("N", item.visibility.N);
    j["createdTimestamp"] = Attribute("N", item.createdTimestamp.N);
    j["creationData"] = Attribute("S", item.creationData.S);
    j["userId"] = Attribute("S", item.userId.S);
    j["creationType"] = Attribute("N", item.creationType.N);
    j["numFavorites"] = Attribute("N", item.numFavorites.N);
    std::string text = Dump(j);
    const std::size_t n = texts.size() + 1;
    // The exact size of the answer if this item joins: n - 1 commas, and the count at its new
    // length. Items of 100 and 50 bytes make 9 + 1 + 10 + 100 + 50 + 1 + 2 = 173.
    const std::size_t total =
        kCount.size() + DecimalDigits(n) + kItems.size() + itemBytes + text.size() + (n - 1) + kEnd.size();
    // Stops at the first item that does not fit instead of trying smaller ones later, so the
    // answer holds an unbroken run from the front and `included` tells where it ended.
    if (total > maxBytes) break;
    itemBytes += text.size();
    texts.push_back(std::move(text));
  }
  ListAnswer answer;
  answer.included = texts.size();
  // Twenty characters hold any 64-bit count, and one comma per item is one more than needed, so
  // the appends below don't reallocate.
  answer.text.reserve(kCount.size() + 20 + kItems.size() + itemBytes + texts.size() + kEnd.size());
  // With nothing included the result is still a whole answer, {"Count":0,"Items":[]}, even if its
  // 22 bytes exceed `maxBytes`.
  answer.text.append(kCount).append(std::to_string(texts.size())).append(kItems);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) answer.text.push_back(',');
    answer.text.append(texts[i]);
  }
  answer.text.append(kEnd);
  return answer;
}

bool ReadListAnswer(std::string_view text, QueryResponseData& out, std::string* error) {
  if (text.size() > kMaxListAnswerBytes)
    return Fail(error, "the answer has " + std::to_string(text.size()) + " bytes; a list answer has at most " +
                           std::to_string(kMaxListAnswerBytes));
  Json j;
  std::string reason;
  if (!ParseJsonText(text, j, &reason)) return Fail(error, reason);
  if (!j.is_object()) return Fail(error, "expected an object");
  QueryResponseData result;
  if (auto c = j.find("Count"); c != j.end() && !c->is_null()) {
    // Count must be a whole number if it is there, but one outside int is skipped and does not
    // fail the answer. The number of levels comes from Items alone.
    if (!c->is_number_integer()) return Fail(error, "Count: expected a whole number");
    // Not used; read only as far as it fits.
    if (c->is_number_unsigned() ? c->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                                : (c->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                   c->get<std::int64_t>() <= std::numeric_limits<int>::max()))
      result.Count = c->get<int>();
  }
  // A missing or null list reads as no items, and the call succeeds.
  if (auto items = j.find("Items"); items != j.end() && !items->is_null()) {
    if (!items->is_array()) return Fail(error, "Items: expected a list");
    if (items->size() > kMaxListItems)
      return Fail(error, "Items: more than " + std::to_string(kMaxListItems) + " items");
    result.Items.reserve(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
      const Json& item = (*items)[i];
      const std::string where = "Items[" + std::to_string(i) + "]";
      if (!item.is_object()) return Fail(error, where + ": expected an object");
      ResponseItemData d;
      std::string why;
      // The chain stops at the first bad attribute, so `why` names that one, as in
      // "Items[3].userId.S: expected a text".
      if (!ReadAttribute(item, "id", d.id, &why) || !ReadAttribute(item, "visibility", d.visibility, &why) ||
          !ReadAttribute(item, "createdTimestamp", d.createdTimestamp, &why) ||
          !ReadAttribute(item, "creationData", d.creationData, &why) ||
          !ReadAttribute(item, "userId", d.userId, &why) ||
          !ReadAttribute(item, "creationType", d.creationType, &why) ||
          !ReadAttribute(item, "numFavorites", d.numFavorites, &why))
        return Fail(error, where + "." + why);
      result.Items.push_back(std::move(d));
    }
  }
  out = std::move(result);
  return true;
}

// All or nothing: one unreadable item fails the whole list, and the message gives its index. An
// empty list yields an empty result, not a failure.
std::optional<LevelsData> LevelsFromItems(const std::vector<ResponseItemData>& items, std::string* error) {
  LevelsData result;
  result.levels.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ResponseItemData& item = items[i];
    const std::string where = "Items[" + std::to_string(i) + "]";
    auto fail = [&](const std::string& why) -> std::optional<LevelsData> {
      if (error) *error = where + why;
      return std::nullopt;
    };
    LevelData level;
    std::string why;
    if (!FromJsonText(item.creationData.S, level, &why)) return fail(".creationData.S: " + why);
    // Read after the creation text, so the item's own numbers replace whatever the level got from
    // it. An empty number text fails here. The message quotes at most 32 characters, so a long
    // value can't swell it.
    if (!ParseDecimalInt(item.numFavorites.N, level.numFavorites))
      return fail(".numFavorites.N: not a whole number: \"" + item.numFavorites.N.substr(0, 32) + "\"");
    if (!ParseDecimalInt(item.createdTimestamp.N, level.createdTimestamp))
      return fail(".createdTimestamp.N: not a whole number: \"" + item.createdTimestamp.N.substr(0, 32) + "\"");
    result.levels.push_back(std::move(level));
  }
  return result;
}

}  // namespace wire
