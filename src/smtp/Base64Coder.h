// Base64 encoder and decoder. Two growable buffers (plain bytes and base64
// characters), each kept zero-filled beyond its used length so that both
// read as NUL-terminated texts. Buffers grow in steps of 4096 bytes and are
// reused without shrinking.
#pragma once

#include <cstddef>
#include <cstdint>

class CBase64Coder {
 public:
  CBase64Coder();
  CBase64Coder(const CBase64Coder&) = delete;
  CBase64Coder& operator=(const CBase64Coder&) = delete;

  virtual ~CBase64Coder();
  // Encodes the bytes of a NUL-terminated string; null does nothing.
  virtual void EncodeString(const char* text);
  // Encodes 'count' bytes into one line of base64 (no line breaks).
  virtual void Encode(const void* bytes, size_t count);
  // Decodes a NUL-terminated string; null does nothing.
  virtual void DecodeString(const char* text);
  // Decodes 'count' characters; blanks and control characters 7..13 are
  // skipped. The input is not validated: a byte outside the alphabet reads
  // as '+', the high-bit copy of an alphabet character as that character;
  // "=" reads as 'A' in the second half of a group and as '/' in the first
  // half (and as 'A' anywhere in an unfinished last group). Every group
  // gives three bytes; an unfinished last group of k characters counts k
  // bytes.
  virtual void Decode(const char* chars, size_t count);
  // The plain buffer (decoded bytes), "" before anything was allocated.
  virtual const char* GetDecoded() const;
  // The code buffer (base64 text), "" before anything was allocated.
  virtual const char* GetEncoded() const;
  virtual void ReserveCode(size_t n);
  virtual void ReservePlain(size_t n);
  virtual void LoadCode(const char* chars, size_t count);
  virtual void LoadPlain(const void* bytes, size_t count);
  virtual bool IsSkipped(unsigned char c);

  // Used lengths of the two buffers (the decoded bytes may contain NULs).
  size_t GetDecodedLength() const { return m_nPlainLength; }
  size_t GetEncodedLength() const { return m_nCodeLength; }

 private:
  unsigned char* m_pPlain = nullptr;
  char* m_pCode = nullptr;
  size_t m_nPlainCapacity = 0;
  size_t m_nCodeCapacity = 0;
  size_t m_nPlainLength = 0;
  size_t m_nCodeLength = 0;
};
