#pragma once
// The level service's wire format, one module for the game and the service alike: the identity
// answer, the upload body and the list answer are written and read by the code below, under one set
// of limits, so that whatever one side writes within them the other side's reader accepts.
//
// A creation travels as its record's compact JSON text (records/records.h). The service keeps
// only the members the record knows: it reads the uploaded record and stores the record's own text,
// so a member the game does not know never reaches a list, and a list answer's size follows from
// what the record can hold.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace wire {

// An upload body as sent.
inline constexpr std::size_t kMaxUploadBytes = 256 * 1024;
// Bodies in an uploaded universe (a service may accept fewer, never more).
inline constexpr std::size_t kMaxBodies = 500;
// A creation's record text as stored and listed. Checked on the record as read, since members that
// were missing from the upload are written out in full.
inline constexpr std::size_t kMaxCreationBytes = 256 * 1024;
// Items in one list answer.
inline constexpr std::size_t kMaxListItems = 1000;
// Bytes of one list answer: the service stops adding creations before an answer would pass it, and
// the game reads answers up to it.
inline constexpr std::size_t kMaxListAnswerBytes = 2 * 1024 * 1024;
// An identity id or token in an identity answer.
inline constexpr std::size_t kMaxIdentityFieldBytes = 512;

// The most one list item can take: its record text escaped once more as a JSON text (at most twice
// as long: every character that needs escaping already takes two or more in the record's own text),
// plus the other attributes, each bounded.
inline constexpr std::size_t kMaxListItemBytes = 2 * kMaxCreationBytes + 2 * kMaxIdentityFieldBytes + 512;
static_assert(3 * kMaxListItemBytes <= kMaxListAnswerBytes, "a list answer has room for a few of the largest creations");
static_assert(kMaxListAnswerBytes <= RecordLimits::kMaxTextBytes, "the record parser reads a whole list answer");
static_assert(kMaxCreationBytes <= RecordLimits::kMaxTextBytes, "the record parser reads a whole creation");
static_assert(kMaxListItems <= RecordLimits::kMaxLevels && kMaxListItems < RecordLimits::kMaxArrayElements);
static_assert(kMaxBodies <= RecordLimits::kMaxBodies);

// ---------------------------------------------------------------------------------------------------
// POST /identity: {"identityId": "...", "token": "..."}

struct IdentityAnswer {
  std::string identityId;
  std::string token;
};

std::string WriteIdentityAnswer(const IdentityAnswer& answer);
// False (with the reason) unless both members are non-empty texts within kMaxIdentityFieldBytes.
bool ReadIdentityAnswer(std::string_view text, IdentityAnswer& out, std::string* error);

// ---------------------------------------------------------------------------------------------------
// The upload body: {"creationData": <level record>, "userId": "...", "timestamp": n}, in that order.

struct RequestData {
  LevelData creationData;
  std::string userId;
  int timestamp = 0;
};

std::string WriteUpload(const RequestData& request);

enum class UploadFault {
  None,
  TooLarge,         // the body, or the record as read, is over its limit
  InvalidJson,      // not a JSON object
  InvalidCreation,  // the envelope or the record is not of its form
};

struct UploadLimits {
  std::size_t maxBytes = kMaxUploadBytes;
  std::size_t maxBodies = kMaxBodies;
};

struct ReadUploadResult {
  UploadFault fault = UploadFault::None;
  std::string message;  // what is wrong and where, naming the member
  RequestData request;
  // The record's own text (ToJsonText of request.creationData): what the service stores and lists.
  std::string creationText;
};

// Never throws. Unknown members of the envelope and of the record are left out; whether the record
// can be played or published is for the caller to check.
ReadUploadResult ReadUpload(std::string_view body, const UploadLimits& limits = {});

// ---------------------------------------------------------------------------------------------------
// The list answer: {"Count": n, "Items": [ITEM, ...]}, each ITEM
// {"id":{"S"},"visibility":{"N"},"createdTimestamp":{"N"},"creationData":{"S"},"userId":{"S"},
//  "creationType":{"N"},"numFavorites":{"N"}}.

// One attribute of a stored creation: a text (S) or a number written in decimal (N).
struct ResponseItemAttributesData {
  std::string S;
  std::string N;
};

struct ResponseItemData {
  ResponseItemAttributesData id;
  ResponseItemAttributesData visibility;
  ResponseItemAttributesData createdTimestamp;
  ResponseItemAttributesData creationData;
  ResponseItemAttributesData userId;
  ResponseItemAttributesData creationType;
  ResponseItemAttributesData numFavorites;
};

struct QueryResponseData {
  int Count = 0;
  std::vector<ResponseItemData> Items;
};

struct ResponseTableData {
  std::vector<ResponseItemData> tessaly_levels;
};

struct BatchGetResponseData {
  ResponseTableData Responses;
};

// A stored creation as a list item; `creationText` is the record's text as ReadUpload gave it.
ResponseItemData ListItem(const std::string& id, int visibility, std::int64_t createdTimestamp,
                          const std::string& creationText, const std::string& userId, int creationType,
                          std::int64_t numFavorites);

struct ListAnswer {
  std::string text;
  std::size_t included = 0;  // the first `included` items made it in
};

// The items in order for as long as the answer stays within `maxBytes` (and kMaxListItems): an item
// that does not fit ends the answer, so a list is always a leading part of its order. Each item
// writes the attribute its kind takes (S for texts, N for numbers).
ListAnswer WriteListAnswer(const std::vector<ResponseItemData>& items, std::size_t maxBytes = kMaxListAnswerBytes);

// False (with the reason) when the text is larger than kMaxListAnswerBytes or not a list answer.
// Missing members read as empty; a member of the wrong type is an error.
bool ReadListAnswer(std::string_view text, QueryResponseData& out, std::string* error);

// The records of the items in order, with numFavorites and createdTimestamp from the attributes.
// Nothing (with the reason) when any item's record or number cannot be read.
std::optional<LevelsData> LevelsFromItems(const std::vector<ResponseItemData>& items, std::string* error);

}  // namespace wire
