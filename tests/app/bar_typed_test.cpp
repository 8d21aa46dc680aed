/*
 * Drives two text helpers with tables of input and expected output: one turns typed text into an
 * address or a search, the other finishes a partly typed address from a list of known ones. The
 * rows also fix which rule wins when several could apply, so a change to one rule shows up in the
 * rows of the others.
 */
#include "app/bar_typed.h"

#include <gtest/gtest.h>

TEST(BarTyped, AddressTable) {
  struct {
    const char *typed;
    int engine;
    const char *address;
  } cases[] = {
      {"  example.org\t", 0, "https://example.org"},
      {"localhost:8080/x", 0, "http://localhost:8080/x"},
      {"127.0.0.1", 0, "http://127.0.0.1"},
      {"192.168.1.1", 0, "http://192.168.1.1"},
      {"printer.local/admin", 0, "http://printer.local/admin"},
      {"www.localnews.com", 0, "https://www.localnews.com"},  // ".local" inside a word is public
      {"intranet", 1, "https://www.google.com/search?q=intranet"},
      {"R&D caf\xc3\xa9", 0, "https://duckduckgo.com/?q=R%26D+caf%C3%A9"},
      {"a.b c", 2, "https://www.bing.com/search?q=a.b+c"},
      {"ftp://x y", 0, "ftp://x y"},
      {"about:blank", 0, "about:blank"},
      {"About:", 3, "https://search.brave.com/search?q=About%3A"},
      {"mailto:a@b.com", 0, "https://mailto:a@b.com"},
      {" \t ", 0, ""},
  };
  for (auto &c : cases) EXPECT_EQ(bar_typed_address(c.typed, c.engine), c.address) << c.typed;
}

// Each % is escaped to the three bytes %25, so 5000 of them would need 15000. Equal remainders by
// 3 show that the cut falls between escapes and not inside one.
TEST(BarTyped, LongSearchIsCutNotOverflowed) {
  std::string q(5000, '%');
  std::string a = bar_typed_address(q.c_str(), 0);
  EXPECT_LT(a.size(), 4096u);
  EXPECT_EQ(a.size() % 3, std::string("https://duckduckgo.com/?q=").size() % 3);
}

TEST(BarTyped, CompletionTable) {
  const char *urls[] = {"https://example.org/", "https://www.wiki.org/page", "http://a.com/docs/", "exact"};
  struct {
    const char *typed;
    const char *completed;  // nullptr = none
  } cases[] = {
      {"exa", "example.org"},                        // host completed, its single slash dropped
      {"Exa", "Example.org"},                        // the user's capital stays
      {"https://ex", "https://example.org"},
      {"example.org/", nullptr},                     // nothing longer than what was typed
      {"wi", "wiki.org/page"},                       // third view: without www.
      {"www.w", "www.wiki.org/page"},                // second view
      {"a.com/d", "a.com/docs/"},                    // a path slash after other slashes stays
      {"ex ", nullptr},
      {"", nullptr},
  };
  for (auto &c : cases) {
    std::string out;
    bool got = bar_completion(c.typed, urls, 4, &out);
    EXPECT_EQ(got, c.completed != nullptr) << c.typed;
    // A null expectation must not reach EXPECT_EQ, which would compare the string with a null
    // pointer.
    if (got && c.completed) {
      EXPECT_EQ(out, c.completed) << c.typed;
    }
  }
  const char *exact_first[] = {"exact", "exactly.org"};
  std::string out;
  ASSERT_TRUE(bar_completion("exact", exact_first, 2, &out));  // an equal entry does not complete; a longer one can
  EXPECT_EQ(out, "exactly.org");
  EXPECT_FALSE(bar_completion(std::string(201, 'e').c_str(), exact_first, 2, &out));
}
