// The kit pointer kinds of the page's cursor codes.
#include "app/pointer.h"

#include <gtest/gtest.h>

TEST(PointerKinds, PageCursorCodes) {
  const int expected[9] = {0, 2, 4, 9, 5, 6, 7, 8, 11};
  for (int code = 0; code <= 8; code++) EXPECT_EQ(cursor_page_kind(code), expected[code]) << code;
  EXPECT_EQ(cursor_page_kind(-1), 0);  // outside the table: the default crystal
  EXPECT_EQ(cursor_page_kind(9), 0);
  EXPECT_EQ(cursor_page_kind(1 << 30), 0);
}
