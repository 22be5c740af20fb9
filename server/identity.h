#pragma once
// Installation identities: a public id ("<region>:<uuid>") and a secret bearer token.
//
// A token is "<key>.<secret>": the key (32 hex digits) finds the stored identity, the secret (64 hex
// digits, 256 random bits) proves it. A renewed token keeps the key and gets a new secret. Only a salted SHA-256 of the secret is stored — an HMAC-SHA-256
// keyed with the server's token secret when one is set — and hashes are compared in constant time.
#include <optional>
#include <string>
#include <string_view>

namespace srv {

struct IssuedIdentity {
  std::string identityId;  // public, goes into paths and lists
  std::string token;       // given to the installation once, never stored or logged
  std::string key;         // the lookup part of the token
  std::string salt;        // hex
  std::string tokenHash;   // hex
};

// Empty on a failure of the random source.
std::optional<IssuedIdentity> IssueIdentity(const std::string& region, const std::string& serverSecret);
// A new token for an identity the caller has checked: the same key and id, a new secret and salt.
// Empty on a failure of the random source.
std::optional<IssuedIdentity> RenewToken(const std::string& key, const std::string& identityId,
                                         const std::string& serverSecret);

struct TokenParts {
  std::string key;
  std::string secret;
};
// Splits a token into its parts; nothing when it does not have the token form.
std::optional<TokenParts> SplitToken(std::string_view token);

std::string HashTokenSecret(std::string_view secret, std::string_view saltHex, const std::string& serverSecret);

// True when `secret` hashes to `storedHashHex`; the comparison takes the same time for any mismatch.
bool TokenMatches(std::string_view secret, std::string_view saltHex, std::string_view storedHashHex,
                  const std::string& serverSecret);

// The token of an "Authorization: Bearer <token>" header value; nothing for any other form.
std::optional<std::string> BearerToken(std::string_view headerValue);

// `bytes` random bytes as lowercase hex; nothing on a failure of the random source.
std::optional<std::string> RandomHex(std::size_t bytes);

}  // namespace srv
