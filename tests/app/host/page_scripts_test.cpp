/*
 * Pins down the table of scripts for web pages and the parser for the messages pages send back.
 * One test walks the script table, whose order is fixed, and the others feed JSON texts to
 * page_message_parse and compare the kind, value and text it fills in. The parser also gets the
 * address of the page that sent the message, because one kind of message is judged against it.
 */
#include "app/host/page_scripts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(PageScripts, AllInOrderBridgeFirst) {
  const page_script *list = nullptr;
  ASSERT_EQ(page_scripts_list(&list), 8u);
  const char *order[] = {"webview_bridge.js", "scroll_bars.js", "page_media.js", "media_document.js",
                         "page_cursor.js",    "agent_helper.js", "page_links.js", "page_pickers.js"};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_STREQ(list[i].name, order[i]);
    // size leaves out the closing zero byte. A zero byte inside a script would also fail here,
    // since strlen would stop at it.
    EXPECT_EQ(std::strlen(list[i].text), list[i].size);
  }
  // The first script must contain the binding's name literally, so a rename of the constant alone
  // is caught here.
  EXPECT_NE(std::string(list[0].text).find(page_scripts_binding_name), std::string::npos);
  EXPECT_EQ(page_script_text("nosuch.js"), nullptr);
}

TEST(PageScripts, MessageTable) {
  // The sender's own address. It is the one file address a row gets accepted with, and only as
  // "medianav".
  const char *page = "file:///home/u/song.mp3";
  // Kind 0 stands for a refused message. A cursor message with a bad or absent code is still
  // accepted, as value 0.
  struct row {
    const char *text;
    int kind, value;
    const char *url;
  } rows[] = {
      {"{\"t\":\"cur\",\"k\":\"1\"}", PAGE_MSG_CURSOR, 1, ""},
      {"{\"k\":\"7\",\"t\":\"cur\"}", PAGE_MSG_CURSOR, 7, ""},
      {"{ \"t\" : \"cur\" , \"k\" : \"2\" }", PAGE_MSG_CURSOR, 2, ""},
      {"{\"t\":\"cur\",\"k\":3}", PAGE_MSG_CURSOR, 0, ""},          // a number, not a digit string
      {"{\"t\":\"cur\",\"k\":\"12345678\"}", PAGE_MSG_CURSOR, 0, ""},  // more than 7 digits
      {"{\"t\":\"cur\",\"k\":\"99\"}", PAGE_MSG_CURSOR, 0, ""},      // no such code
      {"{\"t\":\"cur\"}", PAGE_MSG_CURSOR, 0, ""},
      {"{\"t\":\"media\",\"url\":\"https://cdn.example/a.mp4\"}", PAGE_MSG_MEDIA, 0, "https://cdn.example/a.mp4"},
      {"{\"t\":\"medianav\",\"url\":\"HTTP://x.example/a.mp3\"}", PAGE_MSG_MEDIA_DOC, 0, "HTTP://x.example/a.mp3"},
      {"{\"t\":\"medianav\",\"url\":\"file:///home/u/song.mp3\"}", PAGE_MSG_MEDIA_DOC, 0, "file:///home/u/song.mp3"},
      {"{\"t\":\"media\",\"url\":\"a\\/b\\u0041\"}", 0, 0, ""},   // not http(s) after decoding
      {"{\"t\":\"media\",\"url\":\"http:\\/\\/x.example\\/\\u00e9\"}", PAGE_MSG_MEDIA, 0, "http://x.example/\xc3\xa9"},
      {"{\"t\":\"media\",\"url\":\"file:///etc/passwd\"}", 0, 0, ""},
      {"{\"t\":\"medianav\",\"url\":\"file:///etc/passwd\"}", 0, 0, ""},  // not the page's own address
      {"{\"t\":\"media\",\"url\":\"http://x\\u0000y\"}", 0, 0, ""},
      {"{\"t\":\"media\"}", 0, 0, ""},
      {"{\"t\":\"media\",\"url\":\"\"}", 0, 0, ""},
      {"{\"t\":\"media\",\"url\":5}", 0, 0, ""},
      {"{\"x\":\"{\\\"t\\\":\\\"media\\\",\\\"url\\\":\\\"http://a\\\"}\"}", 0, 0, ""},  // key inside a string
      {"{\"t\":\"cur\",\"t\":\"media\",\"url\":\"http://a/\"}", PAGE_MSG_CURSOR, 0, ""},   // first "t" counts
      {"{\"t\":\"mediax\",\"url\":\"http://a/\"}", 0, 0, ""},
      {"{\"t\":\"fullscreen\",\"on\":true}", 0, 0, ""},  // only the engine says so, never a page
      {"[\"t\",\"cur\"]", 0, 0, ""},
      {"\"cur\"", 0, 0, ""},
      {"{\"t\":\"cur\",\"k\":\"1\"", 0, 0, ""},  // truncated
      {"", 0, 0, ""},
  };
  for (const row &r : rows) {
    page_message m;
    // The fields are compared after a refusal too, so a refused message must leave kind 0, value 0
    // and an empty text.
    EXPECT_EQ(page_message_parse(r.text, page, &m), r.kind != 0) << r.text;
    EXPECT_EQ(m.kind, r.kind) << r.text;
    EXPECT_EQ(m.value, r.value) << r.text;
    EXPECT_STREQ(m.text, r.url) << r.text;
  }
  page_message m;
  EXPECT_FALSE(page_message_parse(nullptr, page, &m));
}

TEST(PageScripts, OverlongMediaAddressIsDropped) {
  // 18 characters and 2100 more make 2118, which must be refused and not cut short.
  std::string url = "https://x.example/" + std::string(2100, 'a');
  std::string msg = "{\"t\":\"media\",\"url\":\"" + url + "\"}";
  page_message m;
  EXPECT_FALSE(page_message_parse(msg.c_str(), nullptr, &m));
  // 2047 characters must come through whole. The null page address does no harm here, as an https
  // media address needs no comparison with the page.
  url.resize(2047);
  msg = "{\"t\":\"media\",\"url\":\"" + url + "\"}";
  EXPECT_TRUE(page_message_parse(msg.c_str(), nullptr, &m));
  EXPECT_EQ(std::string(m.text), url);
}
