// Which coding environment the registries and settings use while several
// are live, and what the owner's trace hook is told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "mime/MimeBase64Coder.h"
#include "mime/MimeCodingEnvironment.h"
#include "mime/MimeSettings.h"
#include "mime/TransferCoderRegistry.h"

namespace {

std::vector<std::string> g_events;
void RecordEvent(const char* event) { g_events.emplace_back(event); }

TEST(CodingEnvironment, ANewEnvironmentIsCurrentUntilItGoes) {
  CMimeCodingEnvironment* const outer = CMimeCodingEnvironment::Current();
  ASSERT_NE(outer, nullptr);
  {
    CMimeCodingEnvironment inner;
    EXPECT_EQ(CMimeCodingEnvironment::Current(), &inner);
    // It has the default coders of its own, and its settings are the ones read.
    EXPECT_NE(inner.m_transferCoders.Find("BASE64"), nullptr);
    EXPECT_NE(inner.m_fieldCoders.Find("subject"), nullptr);
    inner.m_strDefaultCharset = "ISO-2022-JP";
    EXPECT_EQ(MimeDefaultCharset(), "ISO-2022-JP");
    // A registration goes into the current environment only.
    RegisterTransferCoder("x-inner", [] { return std::unique_ptr<CMimeCoder>(new CMimeBase64Coder(false)); });
    EXPECT_NE(inner.m_transferCoders.Find("x-inner"), nullptr);
    EXPECT_EQ(outer->m_transferCoders.Find("x-inner"), nullptr);
  }
  EXPECT_EQ(CMimeCodingEnvironment::Current(), outer);
  EXPECT_EQ(MimeDefaultCharset(), outer->m_strDefaultCharset);
  EXPECT_EQ(typeid(*CreateTransferCoder("x-inner")), typeid(CMimeCoder));
}

TEST(CodingEnvironment, EndingOutOfOrderLeavesNoDanglingCurrent) {
  CMimeCodingEnvironment* const outer = CMimeCodingEnvironment::Current();
  auto first = std::make_unique<CMimeCodingEnvironment>();
  auto second = std::make_unique<CMimeCodingEnvironment>();
  first.reset();  // not the current one: unlinked from under the second
  EXPECT_EQ(CMimeCodingEnvironment::Current(), second.get());
  second.reset();
  EXPECT_EQ(CMimeCodingEnvironment::Current(), outer);
}

TEST(CodingEnvironment, TheTraceHookHearsConstructionAndDestruction) {
  g_events.clear();
  { CMimeCodingEnvironment traced(RecordEvent); }
  EXPECT_EQ(g_events, (std::vector<std::string>{"construct CMimeCodingEnvironment", "destroy CMimeCodingEnvironment"}));
}

}  // namespace
