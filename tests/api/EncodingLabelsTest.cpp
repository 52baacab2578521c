// The charset label table against the WHATWG decoders of Node: every label
// the table holds names, for Node's TextDecoder, the encoding the table
// gives it (the replacement encoding's labels make TextDecoder refuse), and
// names the table does not hold are unknown to both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "codec/WhatwgEncodings.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TextHelpers.h"

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

TEST(EncodingLabelsTest, EveryLabelNamesTheEncodingNodeDecodes) {
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "nodejs is not installed (scripts/install-deps)";
  CTempDir scratch;
  std::vector<std::string> labels;
  for (const Codec::EncodingLabel* entry = Codec::EncodingLabelsBegin(); entry != Codec::EncodingLabelsEnd(); ++entry) {
    labels.emplace_back(entry->label);
  }
  // Not in the table: not labels of the standard either.
  const std::vector<std::string> unknown = {"iso-2022-jp-2", "cp932", "x-unknown", "utf-7", "iso-8859-11x"};
  const std::string script = scratch.File("labels.js");
  std::ofstream(script) << "for (const l of process.argv.slice(2)) {\n"
                           "  let n; try { n = new TextDecoder(l).encoding; } catch (e) { n = 'refused'; }\n"
                           "  console.log(n);\n}\n";
  std::vector<std::string> argv{"/usr/bin/node", script};
  argv.insert(argv.end(), labels.begin(), labels.end());
  argv.insert(argv.end(), unknown.begin(), unknown.end());
  const SubprocessResult run = RunSubprocess(argv);
  ASSERT_EQ(run.nExitCode, 0) << run.strStderr;
  std::vector<std::string> names = SplitLines(run.strStdout, "\n");
  if (!names.empty() && names.back().empty()) names.pop_back();
  ASSERT_EQ(names.size(), labels.size() + unknown.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    const Codec::TextEncoding encoding = Codec::EncodingForLabel(labels[i]);
    // Node's ICU has no decoder for these two: it refuses their labels.
    if (encoding == Codec::TextEncoding::kIso8859_16 || encoding == Codec::TextEncoding::kXUserDefined) continue;
    const std::string expected =
        encoding == Codec::TextEncoding::kReplacement ? "refused" : Lower(Codec::EncodingName(encoding));
    EXPECT_EQ(names[i], expected) << labels[i];
  }
  for (size_t i = 0; i < unknown.size(); ++i) {
    EXPECT_EQ(names[labels.size() + i], "refused") << unknown[i];
    EXPECT_EQ(Codec::EncodingForLabel(unknown[i]), Codec::TextEncoding::kUnknown) << unknown[i];
  }
  // Case and blanks around a label do not matter.
  EXPECT_EQ(Codec::EncodingForLabel(" KS_C_5601-1987\t"), Codec::TextEncoding::kEucKr);
  EXPECT_EQ(Codec::EncodingForLabel(""), Codec::TextEncoding::kUnknown);
}

}  // namespace
