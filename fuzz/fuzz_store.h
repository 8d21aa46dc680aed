// For the stored-file loaders: the input written as a file of a folder that lives for the whole run.
#pragma once
#include "fuzz_check.h"
#include "test_support.h"

#include <cstdint>
#include <string>

inline const test_temp_dir &fuzz_store_dir(void) {
  static test_temp_dir dir;
  return dir;
}

// Writes the input to path (whole, zero bytes included) and returns it as text.
inline std::string fuzz_store_write(const std::string &path, const uint8_t *data, size_t size) {
  std::string text((const char *)data, size);
  FUZZ_CHECK(test_write_file(path, text), "the store's file cannot be written");
  return text;
}
