// The MIME coding environment: the settings and the three registries
// through which the parser chooses its coders and part classes.
//
// An environment is live from its construction to its destruction, and the
// most recently constructed live one is Current(): the free registry
// functions, the settings and the parser all work through it. The library
// makes one as its first global object, so it exists before anything can
// parse and goes after everything else; a program that links the MIME code
// on its own makes its own.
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
  // Told of the construction and destruction, so that an owner can record
  // the order of its objects without the MIME code knowing how.
  using TraceHook = void (*)(const char* event);

  // Creates the settings and the empty registries, registers the default
  // coders into them, and becomes the current environment.
  explicit CMimeCodingEnvironment(TraceHook trace = nullptr);
  // Stops being current (the one live before it, if any, is current again),
  // then empties the registries.
  ~CMimeCodingEnvironment();
  CMimeCodingEnvironment(const CMimeCodingEnvironment&) = delete;
  CMimeCodingEnvironment& operator=(const CMimeCodingEnvironment&) = delete;

  // The live environment constructed last, or null when none is live.
  static CMimeCodingEnvironment* Current();

  // MimeDefaultCharset: the charset for encoding fields that have none.
  std::string m_strDefaultCharset;
  // MimeFoldLines: unfold decoded values and fold long encoded lines.
  bool m_bFoldLines = false;

  CMimeRegistry<CMimeCoder> m_transferCoders;     // TransferCoderRegistry
  CMimeRegistry<CMimeFieldCoder> m_fieldCoders;   // FieldCoderRegistry
  CMimeRegistry<CMimePart> m_partTypes;           // PartTypeRegistry

 private:
  TraceHook m_pTrace;
  // The environment that was current when this one was made; live ones
  // form a chain from Current() down.
  CMimeCodingEnvironment* m_pPrevious;
};
