// SHA-256, HMAC-SHA-256 and PBKDF2 against the published test vectors, and
// the SCRAM-SHA-256 client against RFC 7677's exchange and the server
// messages it must not answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "codec/ScramClient.h"
#include "common/HmacSha256.h"
#include "common/Sha256.h"

namespace {

std::string Hex(const Common::Sha256Digest& digest) {
  std::string text;
  char pair[3];
  for (const uint8_t b : digest) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

TEST(Sha256Test, PublishedVectors) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block's padding.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(Common::CSha256::Of(c.input)), c.digest) << c.input.size() << " bytes";
    // The same bytes fed in uneven pieces.
    Common::CSha256 hash;
    for (size_t at = 0; at < c.input.size(); at += 7) hash.Update(std::string_view(c.input).substr(at, 7));
    EXPECT_EQ(Hex(hash.Final()), c.digest) << c.input.size() << " bytes in pieces";
  }
}

TEST(HmacSha256Test, Rfc4231AndPbkdf2Vectors) {
  EXPECT_EQ(Hex(Common::HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the block is hashed first.
  EXPECT_EQ(Hex(Common::HmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  const struct {
    uint32_t iterations;
    const char* key;
  } rounds[] = {
      {1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
      {4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
  };
  for (const auto& r : rounds) {
    EXPECT_EQ(Hex(Common::Pbkdf2Sha256("password", "salt", r.iterations)), r.key) << r.iterations;
  }
}

constexpr const char* kServerFirst =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";

TEST(ScramClientTest, Rfc7677Exchange) {
  Codec::CScramSha256Client client("user", "pencil", "rOprNGfwEbeRWgbNEkqO");
  EXPECT_EQ(client.ClientFirst(), "n,,n=user,r=rOprNGfwEbeRWgbNEkqO");
  ASSERT_TRUE(client.TakeServerFirst(kServerFirst));
  EXPECT_EQ(client.ClientFinal(),
            "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
            "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
  EXPECT_EQ(client.TakeServerFinal("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="), Codec::ScramVerdict::kVerified);
}

TEST(ScramClientTest, ServerFinalVerdicts) {
  const struct {
    const char* message;
    Codec::ScramVerdict verdict;
  } cases[] = {
      // One bit off in the last byte but one.
      {"v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95H4=", Codec::ScramVerdict::kBadSignature},
      {"v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl9", Codec::ScramVerdict::kBadSignature},
      {"v=", Codec::ScramVerdict::kBadSignature},
      {"v=!!!!", Codec::ScramVerdict::kBadSignature},
      {"e=invalid-proof", Codec::ScramVerdict::kServerError},
      {"", Codec::ScramVerdict::kMalformed},
      {"x=1", Codec::ScramVerdict::kMalformed},
  };
  for (const auto& c : cases) {
    Codec::CScramSha256Client client("user", "pencil", "rOprNGfwEbeRWgbNEkqO");
    ASSERT_TRUE(client.TakeServerFirst(kServerFirst));
    EXPECT_EQ(client.TakeServerFinal(c.message), c.verdict) << c.message;
  }
  Codec::CScramSha256Client client("user", "pencil", "rOprNGfwEbeRWgbNEkqO");
  ASSERT_TRUE(client.TakeServerFirst(kServerFirst));
  client.TakeServerFinal("e=unknown-user");
  EXPECT_EQ(client.ServerError(), "unknown-user");
  // Never answered: a signature alone proves nothing.
  Codec::CScramSha256Client unanswered("user", "pencil", "abc");
  EXPECT_EQ(unanswered.TakeServerFinal("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="),
            Codec::ScramVerdict::kMalformed);
}

TEST(ScramClientTest, ServerFirstMessagesNotAnswered) {
  const char* const cases[] = {
      "r=rOprNGfwEbeRWgbNEkqO,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",      // no nonce of the server's
      "r=XXprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",   // not our nonce
      "r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SN!7soEsUEjb6gQ==,i=4096",   // salt no base64
      "r=rOprNGfwEbeRWgbNEkqOabc,s=,i=4096",                           // no salt
      "r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=0",
      "r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=1000001",  // past the cap
      "r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=-1",
      "r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==",
      "m=ext,r=rOprNGfwEbeRWgbNEkqOabc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
      "",
  };
  for (const char* message : cases) {
    Codec::CScramSha256Client client("user", "pencil", "rOprNGfwEbeRWgbNEkqO");
    EXPECT_FALSE(client.TakeServerFirst(message)) << message;
    EXPECT_TRUE(client.ClientFinal().empty()) << message;
  }
}

TEST(ScramClientTest, UserNameEscapedAndNonceRandom) {
  Codec::CScramSha256Client a("a,b=c", "p");
  Codec::CScramSha256Client b("a,b=c", "p");
  EXPECT_TRUE(a.ClientFirst().starts_with("n,,n=a=2Cb=3Dc,r=")) << a.ClientFirst();
  EXPECT_NE(a.ClientFirst(), b.ClientFirst());
  EXPECT_GE(a.ClientFirst().size(), std::string("n,,n=a=2Cb=3Dc,r=").size() + 24);
}

}  // namespace
