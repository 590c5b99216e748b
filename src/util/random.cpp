/*
 * Draws from one static generator shared by all callers; without SeedRandom first, each run
 * repeats the same sequence.
 */
#include "util/random.h"

#include <random>

#include "platform/platform.h"

namespace {
std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}
}  // namespace

void SeedRandom() { Generator().seed(platform::Sys().Now().MillisecondsOfDay()); }

int RandomBelow(int n) {
  if (n < 1) return 0;
  std::uniform_int_distribution<int> pick(0, n - 1);
  return pick(Generator());
}
