// JSON reader against simdjson and nlohmann-json on the three benchmark documents:
// "validate" checks the text only; "walk" validates and then visits every value, converting numbers to
// double and unescaping strings and keys, as a caller reading a document does.
#include "kit/ui/wick_json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The same bytes twice: simdjson wants readable padding after its input, so it gets its own copy,
// while the other readers take text. Every throughput figure is based on text.size().
struct doc {
  std::string text;
  simdjson::padded_string padded;
};

// Each document is read from disk once per process, and the benchmarks call this before their
// timed loop. The returned pointer stays valid as more documents are added, because std::map does
// not move its entries.
doc *load(const char *name) {
  static std::map<std::string, doc> cache;
  auto it = cache.find(name);
  // Empty text marks a document that could not be read. Its entry stays in the cache, so later
  // calls answer nullptr without trying the disk again.
  if (it != cache.end()) return it->second.text.empty() ? nullptr : &it->second;
  doc &d = cache[name];
  std::ifstream f(std::string(WICK_SHARED_DIR) + "/data/json-bench/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  d.text = ss.str();
  d.padded = simdjson::padded_string(d.text);
  return d.text.empty() ? nullptr : &d;
}

// What a walk adds up. Handing it to DoNotOptimize keeps the visit from being dropped as unused
// work, and values is reported so the walkers can be compared.
struct tally {
  uint64_t values = 0;
  double sum = 0;
  uint64_t chars = 0;
};

// Recurses once per nesting level, with a separate iterator at each. All levels share buf, which
// works because a copied string is not needed after its copy returns. For {"a":[1,2]} values ends
// at 4 (the object, the array and two numbers) and sum at 3; the key is not counted as a value.
void wick_walk(const wick_json_value &v, tally &t, char *buf, size_t cap) {
  ++t.values;
  wick_json_iter it;
  wick_json_value key, val;
  double d;
  switch (v.type) {
    case WICK_JSON_OBJECT:
      wick_json_iter_init(&it, &v);
      while (wick_json_next_member(&it, &key, &val)) {
        t.chars += wick_json_string_copy(&key, buf, cap, nullptr);
        wick_walk(val, t, buf, cap);
      }
      break;
    case WICK_JSON_ARRAY:
      wick_json_iter_init(&it, &v);
      while (wick_json_next_element(&it, &val)) wick_walk(val, t, buf, cap);
      break;
    case WICK_JSON_NUMBER:
      if (wick_json_get_double(&v, &d)) t.sum += d;
      break;
    case WICK_JSON_STRING:
      t.chars += wick_json_string_copy(&v, buf, cap, nullptr);
      break;
    // true, false and null have nothing to convert and count only in values.
    default:
      break;
  }
}

// The same visit through the index filled during validation.
void wick_walk_indexed(const wick_json_index &ix, const wick_json_node &n, tally &t, char *buf, size_t cap) {
  ++t.values;
  wick_json_cursor c;
  wick_json_value key;
  wick_json_node val;
  double d;
  switch (n.value.type) {
    case WICK_JSON_OBJECT:
      // The cursor needs both the node and the index it was filled into. Children come back as
      // nodes, so they can open cursors of their own, while a key is a plain value that goes
      // straight to the string copy.
      wick_json_cursor_init(&c, &ix, &n);
      while (wick_json_cursor_next_member(&c, &key, &val)) {
        t.chars += wick_json_string_copy(&key, buf, cap, nullptr);
        wick_walk_indexed(ix, val, t, buf, cap);
      }
      break;
    case WICK_JSON_ARRAY:
      wick_json_cursor_init(&c, &ix, &n);
      while (wick_json_cursor_next_element(&c, &val)) wick_walk_indexed(ix, val, t, buf, cap);
      break;
    case WICK_JSON_NUMBER:
      if (wick_json_get_double(&n.value, &d)) t.sum += d;
      break;
    case WICK_JSON_STRING:
      t.chars += wick_json_string_copy(&n.value, buf, cap, nullptr);
      break;
    default:
      break;
  }
}

void simd_walk(simdjson::dom::element e, tally &t) {
  ++t.values;
  switch (e.type()) {
    case simdjson::dom::element_type::OBJECT:
      for (auto field : simdjson::dom::object(e)) {
        // Keys and strings were already unescaped by the parse, so taking their size is enough
        // here and no buffer is needed.
        t.chars += field.key.size();
        simd_walk(field.value, t);
      }
      break;
    case simdjson::dom::element_type::ARRAY:
      for (auto child : simdjson::dom::array(e)) simd_walk(child, t);
      break;
    case simdjson::dom::element_type::DOUBLE:
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
      // The unchecked access relies on the case labels: the type is known to be a number, and
      // get_double converts both integer types too.
      t.sum += double(e.get_double().value_unsafe());
      break;
    case simdjson::dom::element_type::STRING:
      t.chars += e.get_string().value_unsafe().size();
      break;
    default:
      break;
  }
}

// Objects are visited in key order, not document order, because nlohmann::json keeps them in a
// sorted map by default. The sum may therefore round differently from that of the other walkers.
void nl_walk(const nlohmann::json &j, tally &t) {
  ++t.values;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      t.chars += it.key().size();
      nl_walk(it.value(), t);
    }
  } else if (j.is_array()) {
    for (const auto &c : j) nl_walk(c, t);
  } else if (j.is_number()) {
    t.sum += j.get<double>();
  } else if (j.is_string()) {
    // Taken by reference, so the string is not copied just to learn its length.
    t.chars += j.get_ref<const std::string &>().size();
  }
}

void BM_wick_validate(benchmark::State &state, const char *name) {
  doc *d = load(name);
  if (!d) return state.SkipWithError("benchmark documents not present");
  for (auto _ : state) {
    wick_json_value root;
    bool ok = wick_json_parse(d->text.data(), d->text.size(), &root, nullptr, 0);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

void BM_wick_walk(benchmark::State &state, const char *name) {
  doc *d = load(name);
  if (!d) return state.SkipWithError("benchmark documents not present");
  static char buf[1 << 16];
  tally t;
  for (auto _ : state) {
    // Reset in every iteration, so the values counter shows one visit of the document and not a
    // total that grows with the iteration count.
    t = {};
    wick_json_value root;
    // Parsing is inside the timed loop, so a walk figure includes validation.
    if (!wick_json_parse(d->text.data(), d->text.size(), &root, nullptr, 0))
      return state.SkipWithError("rejected");
    wick_walk(root, t, buf, sizeof buf);
    benchmark::DoNotOptimize(t);
  }
  state.counters["values"] = double(t.values);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

// Validation filling an index, then the visit through it. The index storage is the caller's, sized
// once from a first count, as a caller reading many documents keeps it.
void BM_wick_validate_indexed(benchmark::State &state, const char *name) {
  doc *d = load(name);
  if (!d) return state.SkipWithError("benchmark documents not present");
  wick_json_index ix;
  // With no storage attached, this first parse serves only to leave the number of spans in
  // ix.count. The vector is sized from it, and the second init attaches that storage. The timed
  // parses then refill the same spans, which must stay alive as long as ix is used.
  wick_json_index_init(&ix, nullptr, 0);
  wick_json_parse_indexed(d->text.data(), d->text.size(), &ix, nullptr, nullptr, 0);
  std::vector<wick_json_span> spans(ix.count);
  wick_json_index_init(&ix, spans.data(), spans.size());
  for (auto _ : state) {
    wick_json_node root;
    bool ok = wick_json_parse_indexed(d->text.data(), d->text.size(), &ix, &root, nullptr, 0);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

void BM_wick_walk_indexed(benchmark::State &state, const char *name) {
  doc *d = load(name);
  if (!d) return state.SkipWithError("benchmark documents not present");
  static char buf[1 << 16];
  wick_json_index ix;
  // Same two steps as in BM_wick_validate_indexed: count without storage, then attach a vector of
  // that size, all before timing starts.
  wick_json_index_init(&ix, nullptr, 0);
  wick_json_parse_indexed(d->text.data(), d->text.size(), &ix, nullptr, nullptr, 0);
  std::vector<wick_json_span> spans(ix.count);
  wick_json_index_init(&ix, spans.data(), spans.size());
  tally t;
  for (auto _ : state) {
    t = {};
    wick_json_node root;
    if (!wick_json_parse_indexed(d->text.data(), d->text.size(), &ix, &root, nullptr, 0))
      return state.SkipWithError("rejected");
    wick_walk_indexed(ix, root, t, buf, sizeof buf);
    benchmark::DoNotOptimize(t);
  }
  state.counters["values"] = double(t.values);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

void BM_simdjson_validate(benchmark::State &state, const char *name) {
  doc *d = load(name);
  if (!d) return state.SkipWithError("benchmark documents not present");
  // Made outside the loop so that its buffers are reused from one parse to the next.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    // The DOM parser has no check-only mode here: this also builds its document, with numbers
    // converted and strings unescaped, so the figure covers more than validation.
    auto r = parser.parse(d->padded);
    benchmark::DoNotOptimize(r.error());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

void BM_simdjson_walk(benchmark::State &state, const char *name) {
  doc *d = load(name);
  if (!d) return state.SkipWithError("benchmark documents not present");
  simdjson::dom::parser parser;
  tally t;
  for (auto _ : state) {
    t = {};
    simdjson::dom::element root;
    // get returns an error code, and zero means success, so a true condition is a failed parse.
    // root points into the parser and holds only until the next parse.
    if (parser.parse(d->padded).get(root)) return state.SkipWithError("rejected");
    simd_walk(root, t);
    benchmark::DoNotOptimize(t);
  }
  state.counters["values"] = double(t.values);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

void BM_nlohmann_validate(benchmark::State &state, const char *name) {
  doc *d = load(name);
  if (!d) return state.SkipWithError("benchmark documents not present");
  // accept checks the text without building a document and reports bad input as false instead of
  // throwing.
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::accept(d->text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

void BM_nlohmann_walk(benchmark::State &state, const char *name) {
  doc *d = load(name);
  if (!d) return state.SkipWithError("benchmark documents not present");
  tally t;
  for (auto _ : state) {
    t = {};
    // A new tree is allocated and freed in each iteration, and both are part of the time.
    nlohmann::json j = nlohmann::json::parse(d->text);
    nl_walk(j, t);
    benchmark::DoNotOptimize(t);
  }
  state.counters["values"] = double(t.values);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

// Quoting: every string of a document written through the bounded writer, measured then filled.
void BM_wick_write_strings(benchmark::State &state, const char *name) {
  doc *d = load(name);
  if (!d) return state.SkipWithError("benchmark documents not present");
  static char in[1 << 16];
  // Allocated once before timing, so the writer fills the same memory in each iteration.
  std::string out(d->text.size() * 2, '\0');
  for (auto _ : state) {
    wick_json_writer w;
    wick_json_writer_init(&w, out.data(), out.size());
    wick_json_value root;
    // One validation is part of the time. The scan below reads the text itself and does not use
    // root.
    wick_json_parse(d->text.data(), d->text.size(), &root, nullptr, 0);
    // Flat scan for string values: good enough to feed the writer real strings.
    const char *p = d->text.data(), *end = p + d->text.size();
    while (p < end) {
      // In valid JSON a quote met outside a string opens one, so no other state is needed. Keys
      // are picked up as well as string values.
      if (*p != '"') {
        ++p;
        continue;
      }
      // A backslash skips the character after it, so an escaped quote does not end the string. For
      // "a\"b" q goes 1, 2, 4, 5 and stops on the closing quote, giving a length of 6 with both
      // quotes included.
      const char *q = p + 1;
      while (q < end && *q != '"') q += (*q == '\\') ? 2 : 1;
      wick_json_value s{WICK_JSON_STRING, p, uint64_t(q + 1 - p)};
      // Unescapes into in, so that the writer has to escape the string again.
      size_t n = wick_json_string_copy(&s, in, sizeof in, nullptr);
      wick_json_write_string(&w, in, n);
      wick_json_write_char(&w, ',');
      // Steps past the closing quote, which would otherwise be taken for the opening of the next
      // string.
      p = q + 1;
    }
    benchmark::DoNotOptimize(wick_json_writer_finish(&w));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d->text.size()));
}

}  // namespace

// Registers fn once per document, under names such as BM_wick_walk/canada. The last line has no
// semicolon because each use supplies it. A further document needs a line here and its file in the
// directory load reads.
#define WICK_JSON_BENCH(fn)                            \
  BENCHMARK_CAPTURE(fn, canada, "canada.json");        \
  BENCHMARK_CAPTURE(fn, citm_catalog, "citm_catalog.json"); \
  BENCHMARK_CAPTURE(fn, twitter, "twitter.json")

// Benchmarks run in the order of registration, which keeps the validate results of the libraries
// together, followed by the walks.
WICK_JSON_BENCH(BM_wick_validate);
WICK_JSON_BENCH(BM_wick_validate_indexed);
WICK_JSON_BENCH(BM_simdjson_validate);
WICK_JSON_BENCH(BM_nlohmann_validate);
WICK_JSON_BENCH(BM_wick_walk);
WICK_JSON_BENCH(BM_wick_walk_indexed);
WICK_JSON_BENCH(BM_simdjson_walk);
WICK_JSON_BENCH(BM_nlohmann_walk);
WICK_JSON_BENCH(BM_wick_write_strings);
