// The league's cryptography, all of it libsodium's: HMAC-SHA256 keyed with
// a board's secret (any length), SHA-256, and a comparison of digests in
// constant time (a forger learns nothing from how long a refusal takes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace league {

constexpr std::size_t kDigestSize = 32;
using Digest = std::array<uint8_t, kDigestSize>;

Digest HmacSha256(std::string_view key, std::string_view bytes);
Digest Sha256(std::string_view bytes);
bool SameDigest(const Digest& a, const Digest& b);

// `length` letters and digits drawn by libsodium's generator (a board's
// key, a session password): about 5.95 bits each, nothing an INI file or a
// binkd.conf line would take apart.
std::string RandomSecret(std::size_t length);

}  // namespace league
