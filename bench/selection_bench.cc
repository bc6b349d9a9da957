// Selection over a 4096-member directory: the indexed markMatches beside the
// straightforward scan that lays every member's name for every pattern.
//   build/bench/selection_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "select/selection.h"
#include "support/reference_selection.h"

namespace tavornik {
namespace {

// The first number is i, so each name is unique. For example, 1234 gives "FILE1234.234" and 4095
// gives "FILE4095.095". Both are 12 characters, the width of a name field.
std::string memberName(uint32_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "FILE%04u.%03u", i, i % 1000);
  return name;
}

// Built once, on the first call, and shared by every benchmark that lays these names. entryCount
// is set to kMaxEntries, so every slot holds a name.
const GroupDirectory& fullDirectory() {
  static const auto directory = [] {
    auto d = std::make_unique<GroupDirectory>();
    d->entryCount = kMaxEntries;
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
      const std::string name = memberName(i);
      std::memcpy(d->entries[i].bytes, name.data(), name.size());
    }
    return d;
  }();
  return *directory;
}

// Each name is the exact name of one member, so this list selects each of the kMaxEntries members
// once.
std::vector<std::string> allNames() {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < kMaxEntries; ++i) names.push_back(memberName(i));
  return names;
}

// 100,000 wildcard-free tokens, a quarter of them naming members.
std::vector<std::string> manyTokens() {
  std::vector<std::string> tokens;
  // Every fourth token names a member, taken modulo kMaxEntries. For example, 4100 gives
  // memberName(4), "FILE0004.004", so members are named repeatedly. The other tokens are "MISS"
  // followed by the index.
  for (uint32_t i = 0; i < 100000; ++i) {
    tokens.push_back(i % 4 == 0 ? memberName(i % kMaxEntries) : "MISS" + std::to_string(i));
  }
  return tokens;
}

// 20,000 distinct wildcard tokens, none of which selects a member.
std::vector<std::string> manyWildcards() {
  std::vector<std::string> tokens;
  for (uint32_t i = 0; i < 20000; ++i) {
    char token[16];
    // An odd i gives, for example, "X00001*.?", which begins with a letter no member begins with.
    // An even i gives, for example, "FILE?002.X*", which asks for an extension that begins with X.
    std::snprintf(token, sizeof token, i % 2 ? "X%05u*.?" : "FILE?%03u.X*", i);
    tokens.push_back(token);
  }
  return tokens;
}

void runIndexed(benchmark::State& state, const std::vector<std::string>& patterns) {
  // A single Selection is reused across iterations. startSelection runs in every iteration, so
  // marks from the previous iteration do not carry over.
  auto selection = std::make_unique<Selection>();
  for (auto _ : state) {
    startSelection(fullDirectory(), *selection);  // laying the names is part of each run
    for (const std::string& pattern : patterns) markMatches(pattern, *selection);
    // DoNotOptimize keeps the result observable, so the matching work is not optimized away.
    benchmark::DoNotOptimize(selection->marks.anySelected);
  }
  state.counters["patterns"] = static_cast<double>(patterns.size());
}

void runScan(benchmark::State& state, const std::vector<std::string>& patterns) {
  auto marks = std::make_unique<SelectionMarks>();
  for (auto _ : state) {
    // The reference path has no start step, and referenceMarks adds to the marks it is given, so
    // the marks are zeroed before each iteration.
    std::memset(marks.get(), 0, sizeof *marks);
    for (const std::string& pattern : patterns)
      testing::referenceMarks(pattern, fullDirectory(), marks->marks, &marks->anySelected);
    benchmark::DoNotOptimize(marks->anySelected);
  }
  state.counters["patterns"] = static_cast<double>(patterns.size());
}

const std::vector<std::string> kWildcard = {"FILE1*.?2?"};

void BM_OneWildcard_Indexed(benchmark::State& state) {
  runIndexed(state, kWildcard);
}
void BM_OneWildcard_Scan(benchmark::State& state) {
  runScan(state, kWildcard);
}
void BM_AllNames_Indexed(benchmark::State& state) {
  runIndexed(state, allNames());
}
void BM_AllNames_Scan(benchmark::State& state) {
  runScan(state, allNames());
}
void BM_100kTokens_Indexed(benchmark::State& state) {
  runIndexed(state, manyTokens());
}
void BM_100kTokens_Scan(benchmark::State& state) {
  runScan(state, manyTokens());
}

void BM_20kWildcards_Indexed(benchmark::State& state) {
  runIndexed(state, manyWildcards());
}
void BM_20kWildcards_Scan(benchmark::State& state) {
  runScan(state, manyWildcards());
}

// A directory whose 4096 members all have one name, and a list that names it
// 400,000 times: each repeat marks nothing new.
const GroupDirectory& oneNameDirectory() {
  // Every entry holds the same 8 bytes, so a single pattern marks all 4096 members at once.
  static const auto directory = [] {
    auto d = std::make_unique<GroupDirectory>();
    d->entryCount = kMaxEntries;
    for (uint32_t i = 0; i < kMaxEntries; ++i) std::memcpy(d->entries[i].bytes, "SAME.DAT", 8);
    return d;
  }();
  return *directory;
}

void BM_400kRepeatsOfAShared_Indexed(benchmark::State& state) {
  // Every pattern is the same, so after the first one, each markMatches call finds everything
  // already marked.
  const std::vector<std::string> patterns(400000, "SAME.DAT");
  auto selection = std::make_unique<Selection>();
  for (auto _ : state) {
    startSelection(oneNameDirectory(), *selection);
    for (const std::string& pattern : patterns) markMatches(pattern, *selection);
    benchmark::DoNotOptimize(selection->marks.anySelected);
  }
}

void BM_StartSelection(benchmark::State& state) {
  // With no patterns, each iteration measures startSelection alone. That is the fixed cost inside
  // every Indexed run.
  runIndexed(state, {});
}

BENCHMARK(BM_StartSelection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneWildcard_Indexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneWildcard_Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllNames_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllNames_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_100kTokens_Indexed)->Unit(benchmark::kMillisecond);
// The Scan variants run a fixed three iterations instead of letting the library pick the count.
BENCHMARK(BM_100kTokens_Scan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_20kWildcards_Indexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_20kWildcards_Scan)->Unit(benchmark::kMillisecond)->Iterations(3);
// This benchmark runs a single iteration.
BENCHMARK(BM_400kRepeatsOfAShared_Indexed)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tavornik

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
