// Base64 encoder and decoder. Two growable buffers (plain bytes and base64
// characters), each kept zero-filled beyond its used length so that both
// read as NUL-terminated texts. Buffers grow in steps of 4096 bytes and are
// reused without shrinking.
#pragma once

#include <cstddef>
#include <cstdint>

class CBase64Coder {
 public:
  // Four 6-bit values (or three bytes) and how many of them are real.
  struct Group {
    unsigned char values[4] = {0, 0, 0, 0};
    unsigned char count = 0;
  };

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
  // skipped. The input is not validated.
  virtual void Decode(const char* chars, size_t count);
  // The plain buffer (decoded bytes), "" before anything was allocated.
  virtual const char* GetDecoded() const;
  // The code buffer (base64 text), "" before anything was allocated.
  virtual const char* GetEncoded() const;
  virtual void ReserveCode(size_t n);
  virtual void ReservePlain(size_t n);
  virtual void LoadCode(const char* chars, size_t count);
  virtual void LoadPlain(const void* bytes, size_t count);
  // Writes four characters for the group's bytes ('=' for missing ones).
  virtual void EncodeGroup(const Group& group, char* out);
  // Writes the three bytes of four 6-bit values; returns how many are not 255.
  virtual int DecodeGroup(const Group& group, unsigned char* out);
  // Three bytes into four 6-bit values, most significant bits first.
  virtual void Split(const unsigned char in[3], unsigned char out[4]);
  // Four 6-bit values (low six bits of each) into three bytes.
  virtual void Join(const unsigned char in[4], unsigned char out[3]);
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
