// What the parser met that a well-formed message does not have. Load never
// fails for these: it keeps what it could read and notes the defect on the
// part it was reading, so that a program can say what was lost and where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMimePart;

enum class MimeDefectKind : int32_t {
  // A header field runs to the end of the text without its CR LF: the
  // header could not be read (the complete fields before it are kept), the
  // part has no content.
  kUnreadableHeader,
  // The header runs to the end of the text (or into a stray byte, or into
  // a line that is no field: a line without a colon that does not begin
  // with a blank, which then starts the body) without the empty line that
  // ends it.
  kHeaderWithoutEmptyLine,
  // A multipart part without a "boundary" parameter: its body is kept as
  // content, unsplit.
  kMultipartWithoutBoundary,
  // A multipart part at the nesting limit: its body is kept as content,
  // unsplit.
  kNestingTooDeep,
  // A multipart body that ends without its closing delimiter line.
  kMissingClosingBoundary,
  // The content ends inside a unit of its transfer encoding (a base64
  // group without its padding, a quoted-printable "=" without its two
  // digits): its last bytes are lost.
  kTruncatedContent,
  // Base64 content whose padding is followed by more base64 data (two
  // encodings run together, a body pasted after another): what follows the
  // padding is not decoded, so bytes are lost as with a cut.
  kDataAfterPadding,
  // A multipart body with more parts than one message may split into (see
  // CMimePart::kMaxParts): the parts from this one on are not read.
  kTooManyParts,
  // A line of blanks only inside the header: read as folding (the field
  // goes on), as readers take it, though it looks like the empty line.
  kBlankLineInHeader,
};

struct MimeDefect {
  MimeDefectKind kind;
  // Byte offset in the text given to the outermost Load: the start of the
  // part for the nesting and boundary parameter defects, where the empty
  // line should be for a header without one, the first part not read for too
  // many parts, the end of the encoded
  // content for a truncated one or one with data after its padding, and
  // the end of the part's text (where the missing bytes should have been)
  // for the others.
  int32_t nOffset = 0;

  bool operator==(const MimeDefect&) const = default;
};

// A defect and the part it belongs to: "" for the part Load was called on,
// "2" for its second child, "2.1" for the first child of that, and so on.
struct LocatedMimeDefect {
  MimeDefect defect;
  std::string strPartPath;

  bool operator==(const LocatedMimeDefect&) const = default;
};

// The defects of the part and of all its descendants, the part's own first,
// then each child's in order, depth first.
std::vector<LocatedMimeDefect> CollectMimeDefects(const CMimePart& part);

// True when the part's own content lost bytes to its transfer encoding (cut
// inside a unit, or data after base64 padding): what it holds is not the
// whole of what was sent.
bool HasIncompleteContent(const CMimePart& part);
