// RFC 2231 parameter values: the extended form, continuations in any
// order, precedence over the plain form, and damaged escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/Rfc2231.h"

namespace {

using Codec::DecodeEnd;
using Codec::MimeParam;

struct ParamCase {
  const char* name;
  std::vector<MimeParam> params;
  bool bFound;
  std::string_view bytes;
  std::string_view charset;
  std::string_view language;
  DecodeEnd end = DecodeEnd::kComplete;
};

class Rfc2231Test : public testing::TestWithParam<ParamCase> {};

TEST_P(Rfc2231Test, FindsTheValue) {
  const ParamCase& c = GetParam();
  Codec::Rfc2231Value value;
  ASSERT_EQ(Codec::FindRfc2231Value(c.params, "filename", value), c.bFound);
  if (!c.bFound) return;
  EXPECT_EQ(value.strBytes, c.bytes);
  EXPECT_EQ(value.strCharset, c.charset);
  EXPECT_EQ(value.strLanguage, c.language);
  EXPECT_EQ(value.end, c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc2231Test,
    testing::Values(
        ParamCase{"Plain", {{"FileName", "a b.txt"}}, true, "a b.txt", "", ""},
        ParamCase{"Extended", {{"filename*", "iso-2022-jp'ja'%1B%24B"}}, true, "\x1b$B", "iso-2022-jp", "ja"},
        ParamCase{"ExtendedWinsOverPlain", {{"filename", "old"}, {"filename*", "utf-8''new"}}, true, "new", "utf-8", ""},
        ParamCase{"ContinuationsInAnyOrder",
                  {{"filename*1", "%41"}, {"filename*0*", "utf-8''%41"}, {"filename*2*", "%42"}},
                  true, "A%41B", "utf-8", ""},
        ParamCase{"GapEndsTheSections", {{"filename*0", "a"}, {"filename*2", "c"}}, true, "a", "", ""},
        ParamCase{"LeadingZeroIsNoSection", {{"filename*0", "a"}, {"filename*01", "b"}}, true, "a", "", ""},
        ParamCase{"OtherNamesIgnored", {{"filenames", "x"}, {"name", "y"}}, false, "", "", ""},
        ParamCase{"DamagedEscapeKept", {{"filename*", "utf-8''a%4"}}, true, "a%4", "utf-8", "", DecodeEnd::kMalformed},
        ParamCase{"MissingQuotes", {{"filename*", "abc%41"}}, true, "abcA", "", "", DecodeEnd::kMalformed}),
    [](const testing::TestParamInfo<ParamCase>& info) { return info.param.name; });

}  // namespace
