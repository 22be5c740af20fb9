/*
 * Makes random bearer tokens, takes presented ones apart and checks them against salted hashes.
 * RandomHex feeds IssueIdentity and RenewToken, which return the plain token together with the
 * salt and hash to store. On the way back BearerToken gets the token out of the header value,
 * SplitToken yields key and secret, and TokenMatches hashes that secret with the stored salt. Both
 * ways go through HashTokenSecret, so issue and check must use the same server secret.
 */
#include "server/identity.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <vector>

#include "engine/uuid.h"

namespace srv {
namespace {

// The high half of each byte comes first, so 0x2F becomes "2f" and n bytes give 2n digits.
std::string Hex(const unsigned char* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 0xF];
  }
  return out;
}

bool IsLowerHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::optional<std::string> RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) return std::nullopt;
  return Hex(buf.data(), buf.size());
}

std::optional<IssuedIdentity> IssueIdentity(const std::string& region, const std::string& serverSecret) {
  // 16 bytes give the 32 digits and 32 bytes the 64 digits that SplitToken demands, so a change of
  // size must be made there too.
  auto key = RandomHex(16);
  auto secret = RandomHex(32);
  auto salt = RandomHex(16);
  if (!key || !secret || !salt) return std::nullopt;
  IssuedIdentity id;
  id.identityId = region + ":" + eng::NewUuid();
  id.key = *key;
  id.salt = *salt;
  id.token = *key + "." + *secret;
  id.tokenHash = HashTokenSecret(*secret, *salt, serverSecret);
  return id;
}

std::optional<IssuedIdentity> RenewToken(const std::string& key, const std::string& identityId,
                                         const std::string& serverSecret) {
  auto secret = RandomHex(32);
  auto salt = RandomHex(16);
  if (!secret || !salt) return std::nullopt;
  IssuedIdentity id;
  id.identityId = identityId;
  id.key = key;
  id.salt = *salt;
  id.token = key + "." + *secret;
  id.tokenHash = HashTokenSecret(*secret, *salt, serverSecret);
  return id;
}

std::optional<TokenParts> SplitToken(std::string_view token) {
  // 97 characters in all, with the dot at index 32 and the secret from index 33. Upper-case digits
  // are refused below, since Hex writes lowercase.
  if (token.size() != 32 + 1 + 64 || token[32] != '.') return std::nullopt;
  std::string_view key = token.substr(0, 32), secret = token.substr(33);
  if (!IsLowerHex(key) || !IsLowerHex(secret)) return std::nullopt;
  return TokenParts{std::string(key), std::string(secret)};
}

std::string HashTokenSecret(std::string_view secret, std::string_view saltHex, const std::string& serverSecret) {
  std::string input;
  input.reserve(saltHex.size() + 1 + secret.size());
  input.append(saltHex).append(":").append(secret);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A failed digest gives an empty string, which TokenMatches counts as a mismatch.
  if (serverSecret.empty()) {
    if (EVP_Digest(input.data(), input.size(), digest, &len, EVP_sha256(), nullptr) != 1) return "";
  } else if (!HMAC(EVP_sha256(), serverSecret.data(), static_cast<int>(serverSecret.size()),
                   reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest, &len)) {
    return "";
  }
  return Hex(digest, len);
}

bool TokenMatches(std::string_view secret, std::string_view saltHex, std::string_view storedHashHex,
                  const std::string& serverSecret) {
  std::string computed = HashTokenSecret(secret, saltHex, serverSecret);
  // CRYPTO_memcmp reads equally many bytes from both sides, so the sizes must agree first; the
  // empty test keeps a failed hash from matching an empty stored one.
  if (computed.empty() || computed.size() != storedHashHex.size()) return false;
  return CRYPTO_memcmp(computed.data(), storedHashHex.data(), computed.size()) == 0;
}

std::optional<std::string> BearerToken(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // Six letters and a space, so that value[6] may be read below.
  if (value.size() < 7) return std::nullopt;
  std::string scheme(value.substr(0, 6));
  for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (scheme != "bearer" || value[6] != ' ') return std::nullopt;
  std::string_view token = value.substr(7);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

}  // namespace srv
