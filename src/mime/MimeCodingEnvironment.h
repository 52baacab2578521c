// The MIME coding environment: the settings and the three registries
// through which the parser chooses its coders and part classes. Its one
// instance is the first global object of the library (Globals.cpp), so it
// exists before anything can parse and goes after everything else.
//
// Code that runs while no environment exists (during another file's static
// initialisation, or after unload) sees no registrations: transfer coders
// are then the identity coder, field coders the plain one, parts plain
// CMimePart objects.
#pragma once

#include <string>

#include "mime/MimeRegistry.h"

class CMimeCoder;
class CMimeFieldCoder;
class CMimePart;

class CMimeCodingEnvironment {
 public:
  // Creates the setting and the empty registries, then registers the
  // default coders.
  CMimeCodingEnvironment();
  ~CMimeCodingEnvironment();
  CMimeCodingEnvironment(const CMimeCodingEnvironment&) = delete;
  CMimeCodingEnvironment& operator=(const CMimeCodingEnvironment&) = delete;

  // The live environment, or null before it is constructed and after it is
  // destroyed.
  static CMimeCodingEnvironment* Current();

  // MimeDefaultCharset: the charset for encoding fields that have none.
  std::string m_strDefaultCharset;
  // MimeFoldLines: unfold decoded values and fold long encoded lines.
  bool m_bFoldLines = false;

  CMimeRegistry<CMimeCoder> m_transferCoders;     // TransferCoderRegistry
  CMimeRegistry<CMimeFieldCoder> m_fieldCoders;   // FieldCoderRegistry
  CMimeRegistry<CMimePart> m_partTypes;           // PartTypeRegistry
};

extern CMimeCodingEnvironment g_mimeEnvironment;
