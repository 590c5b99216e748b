// Callers' passwords as Argon2id hashes, made and checked by libsodium
// (crypto_pwhash_str): the hash text carries its own salt and costs, so a
// later change of the costs below leaves older hashes verifiable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The costs of a new hash: three passes over 32 MiB. On the machine the
// door was developed on a hash takes about 55 ms, so a log-in stays well
// under a second while a guesser pays as much for every try; the memory is
// released at once.
constexpr unsigned long long kPasswordHashPasses = 3;
constexpr std::size_t kPasswordHashMemory = std::size_t{32} << 20;

// The hash text ("$argon2id$v=19$m=32768,t=3,p=1$..."), or nothing when
// libsodium cannot make one (out of memory).
std::optional<std::string> HashPassword(const std::string& password);

// True when `password` is the one `hash` was made from.
bool PasswordMatches(const std::string& hash, const std::string& password);
