// Micro-benchmarks of the paths every byte of an instance file goes through: the random
// source, the rules, the "%5.2lf" field, and the assembly of pair lines from the text tables.
// The stdio baselines show what the plain one-fprintf-per-line writer pays for the same work.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "generator/format.hpp"
#include <instgen/text.hpp>
#include "platform/threads.hpp"
#include "generator/random.hpp"
#include "platform/sink.hpp"
#include "generator/text.hpp"
#include "types/types.hpp"

namespace {

using namespace instgen;

constexpr int big_n = 5000;

// ---- Random source ----

void BM_RandomDraw(benchmark::State& state) {
  Random r(5000);
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i) benchmark::DoNotOptimize(r.rand());
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_RandomDraw);

// The jump each chunk takes to find its place in the stream: up to a whole run of draws.
void BM_RandomDiscard(benchmark::State& state) {
  Random r(5000);
  std::uint64_t n = 249'975'000;
  for (auto _ : state) {
    r.discard(n);
    benchmark::DoNotOptimize(r);
    n ^= 0x5A5A5;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomDiscard);

// ---- Rules ----

// Each benchmark of a type is registered for every line of the type table.

// The draws alone, all the fast path takes per pair: the value comes from a table by code.
template <class T>
void BM_PairDraw(benchmark::State& state) {
  Random r(5000);
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i) benchmark::DoNotOptimize(T::draw_pair(r));
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
#define INSTGEN_TYPE(name) BENCHMARK(BM_PairDraw<Type##name>);
#include <instgen/types.def>
#undef INSTGEN_TYPE

// Draws and the stored double in extended precision: what a plain writer pays per value.
template <class T>
void BM_PairRule(benchmark::State& state) {
  Random r(5000);
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) benchmark::DoNotOptimize(T::pair_value(T::draw_pair(r)));
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
#define INSTGEN_TYPE(name) BENCHMARK(BM_PairRule<Type##name>);
#include <instgen/types.def>
#undef INSTGEN_TYPE

template <class T>
void BM_WeightRule(benchmark::State& state) {
  Random r(5000);
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) benchmark::DoNotOptimize(T::weight_value(T::draw_weight(r)));
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
#define INSTGEN_TYPE(name) BENCHMARK(BM_WeightRule<Type##name>);
#include <instgen/types.def>
#undef INSTGEN_TYPE

// ---- The "%5.2lf" field ----

// Every type I pair value once, in code order, so that no branch predictor learns them.
std::vector<double> type_i_pair_values() {
  std::vector<double> v(TypeI::pair_codes);
  for (std::uint32_t c = 0; c < TypeI::pair_codes; ++c) v[c] = TypeI::pair_value(c);
  std::vector<double> shuffled(v.size());
  // A fixed stride coprime to 60000 visits every value once in a scattered order.
  for (std::size_t i = 0; i < v.size(); ++i) shuffled[i] = v[(i * 7919) % v.size()];
  return shuffled;
}

void BM_LegacyField(benchmark::State& state) {
  const std::vector<double> values = type_i_pair_values();
  char buf[max_field];
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    bytes += legacy_field(values[i], buf);
    benchmark::DoNotOptimize(buf);
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_LegacyField);

// glibc's correctly rounded conversion of the same values, for scale.
void BM_SnprintfField(benchmark::State& state) {
  const std::vector<double> values = type_i_pair_values();
  char buf[32];
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    bytes += static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%5.2lf", values[i]));
    benchmark::DoNotOptimize(buf);
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SnprintfField);

// ---- Pair lines ----

// Formats the pair chunks of instance 1 at N = 5000 one after another on one thread, cycling
// through all rows so that short and long item numbers both count. Bytes are text, items are
// pair lines.
template <class T>
void BM_PairLines(benchmark::State& state) {
  const LineTables tables(T::id, big_n, Eol::crlf);
  const InstanceText text(tables, big_n, 1);
  std::size_t cap = 0;
  for (std::size_t c = 1; c < text.chunks(); ++c) cap = std::max(cap, text.capacity(c));
  std::vector<char> buf(cap);
  // Lines per chunk, counted once outside the timed loop.
  std::vector<std::int64_t> lines(text.chunks(), 0);
  for (std::size_t c = 1; c < text.chunks(); ++c) {
    const std::size_t n = text.format(c, buf.data());
    lines[c] = std::count(buf.data(), buf.data() + n, '\n');
  }
  std::size_t c = 1;
  std::int64_t bytes = 0, items = 0;
  for (auto _ : state) {
    bytes += static_cast<std::int64_t>(text.format(c, buf.data()));
    benchmark::DoNotOptimize(buf.data());
    items += lines[c];
    if (++c == text.chunks()) c = 1;
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(items);
}
#define INSTGEN_TYPE(name) BENCHMARK(BM_PairLines<Type##name>);
#include <instgen/types.def>
#undef INSTGEN_TYPE

// The plain writer's line: one fprintf per pair into a fully buffered stream on /dev/null.
void BM_FprintfPairLine(benchmark::State& state) {
  FILE* fp = std::fopen("/dev/null", "w");
  if (fp == nullptr) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  std::setvbuf(fp, nullptr, _IOFBF, 1 << 16);
  const std::vector<double> values = type_i_pair_values();
  std::size_t v = 0;
  int i = 1, j = 2;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    bytes += std::fprintf(fp, "%d   %d   %5.2lf\r\n", i, j, values[v]);
    if (++v == values.size()) v = 0;
    if (++j > big_n) j = ++i + 1;
    if (i == big_n) i = 1, j = 2;
  }
  std::fclose(fp);
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfPairLine);

// ---- A whole instance without the disk ----

// Counts the bytes, and says where the next one lands, as a sink into a regular file does:
// the writer then cuts the text as it does for a file.
class CountingSink : public Sink {
 public:
  void write(const char* data, std::size_t n) override {
    benchmark::DoNotOptimize(data);
    bytes += n;
  }
  std::optional<std::uint64_t> position() const override { return bytes; }
  std::size_t bytes = 0;
};

// Instance 1 of type I at N = 5000 through the chunked writer with `threads` workers (0: on
// the calling thread), into a sink that only counts: the rate the formatting side can offer
// the file system.
void BM_InstanceText(benchmark::State& state) {
  const LineTables tables(Type::I, big_n, Eol::crlf);
  const InstanceText text(tables, big_n, 1);
  const auto threads = static_cast<unsigned>(state.range(0));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    write_text(text, sink, threads);
    bytes += static_cast<std::int64_t>(sink.bytes);
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(pair_count(big_n)));
}
BENCHMARK(BM_InstanceText)
    ->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The ten instances of gen_I_5000, one file per thread as the programs write them, into
// counting sinks: what the programs could reach if the page cache took bytes for free.
void BM_TenInstances(benchmark::State& state) {
  const LineTables tables(Type::I, big_n, Eol::crlf);
  const auto threads = static_cast<unsigned>(state.range(0));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::vector<CountingSink> sinks(10);
    for_each_parallel(1, 10, threads, [&](int tt) {
      write_text(InstanceText(tables, big_n, tt), sinks[static_cast<std::size_t>(tt - 1)], 0);
    });
    for (const auto& s : sinks) bytes += static_cast<std::int64_t>(s.bytes);
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * 10 *
                          static_cast<std::int64_t>(pair_count(big_n)));
}
BENCHMARK(BM_TenInstances)
    ->Arg(1)->Arg(2)->Arg(5)->Arg(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
