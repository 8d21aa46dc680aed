/*
 * Checks the parser that turns a page's JSON message into a request for a native menu. One request
 * struct is filled and examined field by field, then messages that are of another type, malformed,
 * without rows or with too many rows must return false. A bad start row is milder: it is corrected
 * and the request stands.
 */
#include "app/host/page_picker.h"

#include <gtest/gtest.h>

#include <string>

TEST(PagePicker, ParsesTheRowsAndRefusesWhatIsNotAPickerRequest) {
  page_picker_request r;
  ASSERT_TRUE(page_picker_parse(
      "{\"t\":\"pick\",\"n\":7,\"x\":10.5,\"y\":20,\"w\":200,\"h\":24,\"hover\":1,"
      "\"rows\":[{\"l\":\"Apple\"},{\"l\":\"Banana\",\"d\":true},{\"l\":\"a label well over the thirty-nine the menu keeps\"}]}",
      &r));
  EXPECT_EQ(r.token, 7);
  EXPECT_FLOAT_EQ(r.x, 10.5f);
  EXPECT_FLOAT_EQ(r.h, 24.f);
  EXPECT_EQ(r.hover, 1);
  ASSERT_EQ(r.count, 3);
  EXPECT_STREQ(r.rows[0].label, "Apple");
  EXPECT_FALSE(r.rows[0].disabled);
  EXPECT_TRUE(r.rows[1].disabled);
  // A long label is cut to 39 characters and does not cause a refusal.
  EXPECT_EQ(std::string(r.rows[2].label).size(), 39u);

  std::string many = "{\"t\":\"pick\",\"n\":1,\"rows\":[";
  // These 25 rows are well formed, so their number is the only reason for the refusal.
  for (int i = 0; i < 25; ++i) many += std::string(i ? "," : "") + "{\"l\":\"x\"}";
  many += "]}";
  const char *refused[] = {
      "{\"t\":\"cur\",\"k\":\"1\"}",
      "{\"t\":\"pick\",\"n\":0,\"rows\":[{\"l\":\"a\"}]}",   // no token
      "{\"t\":\"pick\",\"n\":1.5,\"rows\":[{\"l\":\"a\"}]}",
      "{\"t\":\"pick\",\"n\":1,\"rows\":[]}",
      "{\"t\":\"pick\",\"n\":1,\"rows\":[\"a\"]}",
      "{\"t\":\"pick\",\"n\":1}",
      "not json",
      many.c_str(),
  };
  for (const char *text : refused) EXPECT_FALSE(page_picker_parse(text, &r)) << text;
  // A start row outside the list starts on none.
  ASSERT_TRUE(page_picker_parse("{\"t\":\"pick\",\"n\":2,\"hover\":5,\"rows\":[{\"l\":\"a\"}]}", &r));
  // Rows count from 0, so 5 is outside a list of one and becomes -1.
  EXPECT_EQ(r.hover, -1);
}
