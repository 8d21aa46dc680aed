// What the fuzz targets share: a check that stops the run with a message, and a JSON validity test.
#pragma once
#include "kit/ui/wick_json.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// A behaviour fault is a crash for the fuzzer: it keeps the input that showed it.
#define FUZZ_CHECK(cond, what)                                                      \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, what); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

inline bool fuzz_is_json_object(const std::string &text) {
  wick_json_value root;
  return wick_json_parse(text.data(), text.size(), &root, nullptr, 0) && root.type == WICK_JSON_OBJECT;
}
