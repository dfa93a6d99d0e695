// The quoted-field reader: the examples table, reading every field of a string, and the ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/List.h"
#include "core/storage/QuotedField.h"

namespace {

// Every field of s, reading on from each rest until there is none.
std::vector<std::string> AllFields(const char* s) {
  std::vector<std::string> fields;
  const char* rest = s;
  // A null rest ends the loop, so a trailing comma adds no empty last field: "a,,b," gives a, an
  // empty field and b.
  while (rest) {
    char* field = nullptr;
    rest = ReadQuotedField(rest, &field);
    // An empty s enters the loop with a non-null rest but yields no field; a null pointer must not
    // reach the std::string constructor.
    if (!field) break;
    fields.emplace_back(field);
    // The list holds its own copy by now, so the block can be released.
    FreeBlock(field);
  }
  return fields;
}

struct FieldCase {
  const char* input;
  const char* field;
  const char* rest; // null: no rest
};

TEST(QuotedFieldTest, ExamplesTable) {
  const FieldCase cases[] = {
      {"abc", "abc", nullptr},
      {"1,2,3", "1", "2,3"},
      {"1,", "1", nullptr},
      {",x", "", "x"},
      {"\"a,b\",c", "a,b", "c"},
      {"say \"\"hi\"\"", "say \"hi\"", nullptr},
      {"ab\"c,d\"e", "abc,de", nullptr},
      {"\"C:\\a b.txt\"", "C:\\a b.txt", nullptr},
      {",", "", nullptr},
      {"\"", "", nullptr},
      {"\"\"\"", "\"", nullptr},
      {"a\"", "a", nullptr},
      {"\"open, never closed", "open, never closed", nullptr},
      {"\x95\\,\x95\\", "\x95\\", "\x95\\"}, // bytes, not characters: 表 twice
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.input);
    char* field = nullptr;
    const char* rest = ReadQuotedField(c.input, &field);
    // Even an empty field must be a block of its own; null means there was no field at all.
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field, c.field);
    if (c.rest)
      EXPECT_STREQ(rest, c.rest);
    else
      EXPECT_EQ(rest, nullptr);
    FreeBlock(field);
  }
}

TEST(QuotedFieldTest, EmptyStringYieldsNoField) {
  // A non-null start value, never dereferenced, shows that the reader itself sets the pointer to
  // null.
  char* field = reinterpret_cast<char*>(1);
  EXPECT_EQ(ReadQuotedField("", &field), nullptr);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(ReadQuotedField(nullptr, &field), nullptr);
  EXPECT_EQ(field, nullptr);
}

TEST(QuotedFieldTest, ReadingEveryField) {
  EXPECT_EQ(AllFields("1,2,3"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(AllFields(","), (std::vector<std::string>{""}));
  EXPECT_EQ(AllFields("a,,b,"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(
      AllFields("-15,0,400,128,\"@\x82\x6C\x82\x72 \x96\xBE\x92\xA9\""),
      (std::vector<std::string>{"-15", "0", "400", "128", "@\x82\x6C\x82\x72 \x96\xBE\x92\xA9"}));
  EXPECT_EQ(AllFields("x,\"un,closed"), (std::vector<std::string>{"x", "un,closed"}));
}

TEST(QuotedFieldTest, FindFieldEnd) {
  // The result is an offset from the start of the string, not from the start position: reading "c"
  // from 3 ends at 4, the terminator.
  EXPECT_EQ(FindFieldEnd("ab,c", 0), 2u);
  EXPECT_EQ(FindFieldEnd("ab,c", 3), 4u);
  // The comma at 2 is inside quotes, so the field runs to the one at 5.
  EXPECT_EQ(FindFieldEnd("\"a,b\",c", 0), 5u);
  EXPECT_EQ(FindFieldEnd("\"a,b", 0), 4u);
  EXPECT_EQ(FindFieldEnd("", 0), 0u);
}

} // namespace
