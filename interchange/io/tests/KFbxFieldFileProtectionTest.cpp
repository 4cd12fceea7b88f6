// Password-protected files: the Twofish cipher against nettle's, the
// enciphering stream layer, enciphered field files and the password value.

#include "KitFieldFileTestSupport.h"

#include "interchange/base/files/KFbxChainedStream.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/io/KFbxCryptStream.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxTwofish.h"

#include <nettle/twofish.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Checks the protection of field files from the single cipher block up to the password value, with
// nettle as the independent reference. The stream and file tests write through the library, close,
// read the raw bytes back and decipher them with ProtNettleDecipher, so an error made alike in
// enciphering and deciphering would still show. Closing before the raw read matters because the
// last block may still be held in memory. ProtOpenCryptLayer and ProtWriteFile produce the inputs
// for the two levels.
std::string ProtectionHex(const uint8_t* bytes, size_t size) {
  std::string text;
  // Two hexadecimal digits and the terminating null that snprintf writes.
  char digits[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    text += digits;
  }
  return text;
}

// Compares single blocks with a fixed answer and with nettle, then checks that instances which
// were never set up are turned down.
TEST(KFbxTwofish, PublishedAnswerAndNettleOnRandomBlocks) {
  KFbxTwofishKeyInstance key;
  KFbxTwofishCipherInstance cipher;
  KFbxTwofish::InitCipher(cipher);
  uint8_t zeroKey[16] = {}, block[16] = {}, out[16];
  ASSERT_EQ(KFbxTwofish::SetKey(key, zeroKey), KFbxTwofish::eOk);
  ASSERT_EQ(KFbxTwofish::EncryptBlock(cipher, key, block, out), KFbxTwofish::eOk);
  EXPECT_EQ(ProtectionHex(out, 16), "9F589F5CF6122C32B6BFEC2F2AE8C35A");

  // A fixed seed gives the same keys and blocks on each run, so a mismatch can be reproduced.
  std::mt19937 random(20261215);
  // Mismatches are counted rather than asserted one by one, which leaves one failure to read
  // instead of up to 1,000.
  int different = 0;
  for (int n = 0; n < 1000; ++n) {
    uint8_t keyBytes[16], plain[16], ours[16], theirs[16], back[16];
    for (auto& b : keyBytes)
      b = uint8_t(random());
    for (auto& b : plain)
      b = uint8_t(random());
    // The same key instance is set again in each round, so this also covers that a new key fully
    // replaces the one before.
    KFbxTwofish::SetKey(key, keyBytes);
    KFbxTwofish::EncryptBlock(cipher, key, plain, ours);
    twofish_ctx reference;
    twofish128_set_key(&reference, keyBytes);
    // nettle takes the destination before the source, the reverse of EncryptBlock's order, and a
    // length that is a multiple of 16.
    twofish_encrypt(&reference, 16, theirs, plain);
    KFbxTwofish::DecryptBlock(cipher, key, ours, back);
    // A round adds at most 1, whether the enciphered block, the block deciphered back or both are
    // wrong.
    different += std::memcmp(ours, theirs, 16) != 0 || std::memcmp(back, plain, 16) != 0;
  }
  EXPECT_EQ(different, 0);

  // An instance without its signature is refused.
  KFbxTwofishKeyInstance unset;
  EXPECT_EQ(KFbxTwofish::EncryptBlock(cipher, unset, block, out), KFbxTwofish::eBadKeyInstance);
  KFbxTwofishCipherInstance unsetCipher;
  EXPECT_EQ(KFbxTwofish::DecryptBlock(unsetCipher, key, block, out), KFbxTwofish::eBadCipherInstance);
}

// ---- The stream layer ----------------------------------------------------------------------

constexpr int64_t kCryptStart = 7;  // a plain prefix before the enciphered part
// Shared by the layer under test and by nettle; the two must use the same bytes for the comparison
// to mean anything.
const uint8_t kCryptKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The enciphered part of a file deciphered with nettle.
KitBytes ProtNettleDecipher(const KitBytes& file, int64_t start, const uint8_t key[16]) {
  twofish_ctx reference;
  twofish128_set_key(&reference, key);
  // Only whole blocks are taken, since nettle requires a multiple of 16: with start 7, a file of
  // 39 bytes gives 32, and one of 45 bytes would also give 32.
  KitBytes plain(file.begin() + start, file.begin() + start + (int64_t(file.size()) - start) / 16 * 16);
  // Deciphers in place. Each block is handled by itself, so a caller may start at any block
  // boundary, as the case that skips block 0 does.
  twofish_decrypt(&reference, plain.size(), plain.data(), plain.data());
  return plain;
}

// One run of the layer: existing is written and closed by a first stream, then act works on a
// second one. When check is set it replaces the comparison with expected, for results that are not
// enciphered throughout.
struct ProtCryptCase {
  const char* what;
  KitBytes existing;  // plain content present before (enciphered by a first stream)
  std::function<void(KFbxCryptStream&)> act;
  KitBytes expected;  // the whole deciphered part afterwards
  std::function<void(const KitBytes& file)> check;
};

KitBytes ProtRepeat(size_t count, unsigned char value) { return KitBytes(count, value); }

KitBytes ProtConcat(std::initializer_list<KitBytes> parts) {
  KitBytes all;
  for (const KitBytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Opens a new layer over the file (prefix written plain first when new).
std::unique_ptr<KFbxCryptStream> ProtOpenCryptLayer(const std::string& path, bool create) {
  auto* inner = KFbxNew<KFbxChainedStream>();
  // "w+b" empties the file, so the cases can share one path; "r+b" keeps the content for the
  // second stream. Both allow reading as well, which changing part of an existing block depends
  // on.
  EXPECT_TRUE(inner->Open(path.c_str(), create ? "w+b" : "r+b"));
  if (create) inner->Write("prefix!", size_t(kCryptStart));
  // A reopened file stands at 0, so the position has to be moved past the prefix. The start of 7
  // is no multiple of 16, which shows that blocks are counted from the start and not from the
  // beginning of the file.
  inner->SetPosition(kCryptStart);
  return std::make_unique<KFbxCryptStream>(kCryptKey, kCryptStart, inner, KFbxCryptStream::eEncipher, true);
}

TEST(KFbxCryptStream, BlockCases) {
  // Captured by reference in the first case, so it has to outlive the loop that runs the cases.
  const KitBytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  KitBytes block = ProtRepeat(16, 0xAA);
  std::vector<ProtCryptCase> cases;
  cases.push_back({"10 bytes at S read back with 6 zeros",
                   {},
                   [&](KFbxCryptStream& s) { EXPECT_EQ(s.Write(ten.data(), ten.size()), ten.size()); },
                   ProtConcat({ten, ProtRepeat(6, 0)}),
                   nullptr});
  cases.push_back({"one byte at S + 20 writes block 1 only",
                   {},
                   [](KFbxCryptStream& s) {
                     // Offset 20 is byte 4 of block 1, which is why the expected block has 4 zeros
                     // before the byte and 11 after it.
                     ASSERT_TRUE(s.SetPosition(kCryptStart + 20));
                     const unsigned char byte = 0x5C;
                     s.Write(&byte, 1);
                   },
                   {},  // block 0 never written: checked below
                   [](const KitBytes& file) {
                     ASSERT_EQ(file.size(), size_t(kCryptStart + 32));
                     // The skipped block is compared as raw bytes: it is a gap filled with plain
                     // zeros, not enciphered zeros, and deciphering it would give something else.
                     EXPECT_EQ(KitBytes(file.begin() + kCryptStart, file.begin() + kCryptStart + 16),
                               ProtRepeat(16, 0));
                     const KitBytes plain = ProtNettleDecipher(file, kCryptStart + 16, kCryptKey);
                     EXPECT_EQ(plain, ProtConcat({ProtRepeat(4, 0), {0x5C}, ProtRepeat(11, 0)}));
                   }});
  cases.push_back({"rewriting bytes 2 to 5 keeps the other 12", block,
                   [](KFbxCryptStream& s) {
                     // Only 4 of 16 bytes are given, so the layer has to decipher the stored
                     // block, change it and encipher it whole again.
                     ASSERT_TRUE(s.SetPosition(kCryptStart + 2));
                     const unsigned char four[4] = {1, 2, 3, 4};
                     s.Write(four, 4);
                   },
                   ProtConcat({ProtRepeat(2, 0xAA), {1, 2, 3, 4}, ProtRepeat(10, 0xAA)}), nullptr});
  cases.push_back({"a seek-back patch",
                   {},
                   [](KFbxCryptStream& s) {
                     const KitBytes forty = ProtRepeat(40, 0x11);
                     s.Write(forty.data(), forty.size());
                     // Tell counts the bytes written, here start + 40, not the 48 of the padded
                     // blocks; appending from there must continue right after byte 39.
                     const int64_t end = s.Tell();
                     ASSERT_TRUE(s.SetPosition(kCryptStart + 14));
                     const unsigned char patch[4] = {9, 9, 9, 9};
                     // Bytes 14 to 17 are patched, two in each block. The expected plain text adds
                     // up to 14 + 4 + 22 + 1 + 7 = 48 bytes, three full blocks.
                     s.Write(patch, 4);  // across blocks 0 and 1
                     ASSERT_TRUE(s.SetPosition(end));
                     const unsigned char last = 0x22;
                     s.Write(&last, 1);
                   },
                   ProtConcat({ProtRepeat(14, 0x11), ProtRepeat(4, 9), ProtRepeat(22, 0x11), {0x22}, ProtRepeat(7, 0)}),
                   nullptr});
  cases.push_back({"a read past the last block", block,
                   [](KFbxCryptStream& s) {
                     ASSERT_TRUE(s.SetPosition(kCryptStart + 10));
                     unsigned char buffer[32];
                     // Block 0 ends at offset 16, so a read from 10 gets 6 bytes however many are
                     // asked for, and the next one gets 0.
                     EXPECT_EQ(s.Read(buffer, sizeof buffer), 6u);
                     EXPECT_EQ(s.Read(buffer, sizeof buffer), 0u);
                   },
                   block, nullptr});
  cases.push_back({"a block read back before it is written back",
                   {},
                   [](KFbxCryptStream& s) {
                     const unsigned char five[5] = {5, 4, 3, 2, 1};
                     s.Write(five, 5);
                     ASSERT_TRUE(s.SetPosition(kCryptStart + 1));
                     unsigned char back[8] = {};
                     // Four of the written bytes follow offset 1, and the rest of the 8 come from
                     // the zero filling: the whole block can be read, not only the 5 bytes
                     // written.
                     EXPECT_EQ(s.Read(back, 8), 8u);
                     EXPECT_EQ(KitBytes(back, back + 8), KitBytes({4, 3, 2, 1, 0, 0, 0, 0}));
                   },
                   ProtConcat({{5, 4, 3, 2, 1}, ProtRepeat(11, 0)}),
                   nullptr});
  cases.push_back({"Tell after construction", block,
                   [](KFbxCryptStream& s) {
                     EXPECT_EQ(s.Tell(), kCryptStart);
                     // The index of the last existing block: 0 for 16 bytes of content, and -1 in
                     // a new file that has only its prefix.
                     EXPECT_EQ(s.GetLastBlock(), 0);
                   },
                   block, nullptr});

  const std::string folder = KitScratchFolder("crypt");
  for (const ProtCryptCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/case.bin";
    {
      auto stream = ProtOpenCryptLayer(path, true);
      EXPECT_EQ(stream->Tell(), kCryptStart);
      EXPECT_EQ(stream->GetLastBlock(), -1);
      if (!c.existing.empty()) stream->Write(c.existing.data(), c.existing.size());
      // Puts the content on disk before the second stream opens the same path.
      EXPECT_TRUE(stream->Close());
    }
    {
      auto stream = ProtOpenCryptLayer(path, false);
      c.act(*stream);
      EXPECT_TRUE(stream->Close());
    }
    const KitBytes file = KitReadFile(path);
    // The prefix in front of the start must come through both streams unchanged and in plain form.
    EXPECT_EQ(KitBytes(file.begin(), file.begin() + kCryptStart), KitBytes({'p', 'r', 'e', 'f', 'i', 'x', '!'}));
    EXPECT_EQ((file.size() - size_t(kCryptStart)) % 16, 0u);
    if (c.check) {
      c.check(file);
    } else {
      EXPECT_EQ(ProtNettleDecipher(file, kCryptStart, kCryptKey), c.expected);
      // The layer reads back what nettle sees.
      auto stream = ProtOpenCryptLayer(path, false);
      // One block longer than expected, so that surplus content would show up instead of being cut
      // off by the buffer.
      KitBytes back(c.expected.size() + 16);
      back.resize(stream->Read(back.data(), back.size()));
      EXPECT_EQ(back, c.expected);
    }
  }
}

// ---- Enciphered field files -----------------------------------------------------------------

// The offset of the key block: after the header extension and its null record.
size_t ProtKeyBlockOffset(const KitBytes& file) {
  // The first record follows the 27-byte file header and begins with its own end offset, 4 bytes
  // with the lowest first. Bytes 10 01 00 00 in hexadecimal give 272, and the key block then
  // begins at 272 + 13 = 285.
  const uint32_t end =
      uint32_t(file[27]) | uint32_t(file[28]) << 8 | uint32_t(file[29]) << 16 | uint32_t(file[30]) << 24;
  return size_t(end) + 13;
}

// Writes an enciphered file with a number, an array, a nested block and, unless password is null,
// a password value between the fields. "Z" comes last, so reading it shows that everything before
// it was stepped over correctly.
std::string ProtWriteFile(const std::string& path, const char* password) {
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  EXPECT_TRUE(file.Create(path.c_str(), nullptr, true, true, nullptr));
  EXPECT_TRUE(file.IsEncrypted());
  file.WriteIntField("A", 1);
  // Only the first element is 7; the others are zero.
  const int32_t values[300] = {7};
  file.BeginField("Big");
  file.WriteIntArray(300, values);
  file.EndField();
  file.BeginField("Nest");
  file.BeginBlock();
  file.WriteStringField("Name", "Model::Node");
  file.EndBlock();
  file.EndField();
  if (password) EXPECT_TRUE(file.WritePasswordValue(password));
  file.WriteIntField("Z", 2);
  EXPECT_TRUE(file.Close()) << file.GetLastErrorText();
  return path;
}

TEST(KFbxFieldFileProtection, EncipheredFileReadsBackAndDeciphersWithNettle) {
  const std::string folder = KitScratchFolder("enciphered");
  const std::string path = ProtWriteFile(folder + "/p.fbx", nullptr);
  const KitBytes bytes = KitReadFile(path);
  const size_t keyBlock = ProtKeyBlockOffset(bytes);
  // Guards the offsets used below: the enciphered content begins 160 bytes after the start of the
  // key block.
  ASSERT_LT(keyBlock + 160, bytes.size());
  EXPECT_EQ(KitBytes(bytes.begin() + long(keyBlock) - 13, bytes.begin() + long(keyBlock)), ProtRepeat(13, 0));
  EXPECT_EQ((bytes.size() - keyBlock - 160) % 16, 0u);
  // Nothing of the content is in the clear.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("Model"), std::string::npos);
  // The key is taken from the file, 38 bytes into its key block, so nettle needs nothing from the
  // writing object to decipher the content.
  const KitBytes plain = ProtNettleDecipher(bytes, int64_t(keyBlock + 160), bytes.data() + keyBlock + 38);
  const std::string text(plain.begin(), plain.end());
  for (const char* name : {"FileId", "CreationTime", "Creator", "Big", "Nest", "Node"})
    EXPECT_NE(text.find(name), std::string::npos) << name;

  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorText();
  EXPECT_TRUE(file.IsEncrypted());
  EXPECT_FALSE(file.IsPasswordProtected());
  EXPECT_EQ(file.ReadIntField("A"), 1);
  EXPECT_EQ(file.ReadIntField("Z"), 2);
  ASSERT_TRUE(file.SelectField("Big"));
  int count = 0;
  const int32_t* values = file.ReadIntArray(count);
  EXPECT_EQ(count, 300);
  EXPECT_EQ(values[0], 7);
  file.LeaveField();
  ASSERT_TRUE(file.SelectField("Nest"));
  ASSERT_TRUE(file.EnterBlock());
  EXPECT_EQ(file.ReadStringField("Name"), "Model::Node");
  file.Close();

  // The integrity check: no checksum fails; the appended complement passes.
  KFbxFieldFile checked;
  checked.SetArraysAllowed(true);
  // The third argument asks for the integrity check; the same file opened without it just above.
  EXPECT_FALSE(checked.Open(path.c_str(), nullptr, true));
  EXPECT_EQ(checked.GetLastErrorCode(), KFbxFieldFile::eCrcCheckFailed);
  EXPECT_STREQ(checked.GetLastErrorText(), "CRC check failed");
  KitBytes trailed = bytes;
  // The CRC starts from all ones over the complete file and is inverted. The loop appends it
  // highest byte first, so 12345678 in hexadecimal is stored as 12 34 56 78.
  const uint32_t crc = ~KFbxCrcStream::Update(0xFFFFFFFFu, bytes.data(), bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    trailed.push_back(uint8_t(crc >> shift));
  const std::string trailedPath = folder + "/trailed.fbx";
  std::ofstream(trailedPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(trailed.data()), std::streamsize(trailed.size()));
  KFbxFieldFile passing;
  passing.SetArraysAllowed(true);
  ASSERT_TRUE(passing.Open(trailedPath.c_str(), nullptr, true)) << passing.GetLastErrorText();
  // The four bytes added at the end must not disturb reading the fields.
  EXPECT_EQ(passing.ReadIntField("Z"), 2);
}

TEST(KFbxFieldFileProtection, PasswordValueIsAVerifierThatOnlyItsPasswordOpens) {
  const std::string folder = KitScratchFolder("password");
  const std::string path = ProtWriteFile(folder + "/p.fbx", "s3cret pass");
  const struct {
    const char* password;
    // The third row is the right password less its last character, so a comparison of beginnings
    // would wrongly accept it.
    bool accepted;
  } rows[] = {{"", false}, {"wrong", false}, {"s3cret pas", false}, {"s3cret pass", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.password);
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    // Opening takes no password; checking one is a separate step on the open file.
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_TRUE(file.IsPasswordProtected());
    EXPECT_EQ(file.CheckPassword(row.password), row.accepted);
    // An accepted password clears the pending state, while a refused one leaves it set.
    EXPECT_EQ(file.IsPasswordProtected(), !row.accepted);
    ASSERT_TRUE(file.SelectField("NodeId"));
    const std::string value = file.ReadString().Text();
    file.LeaveField();
    // The password value is kept as text in the field "NodeId" and names its derivation method in
    // front.
    EXPECT_EQ(value.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(value.find("s3cret"), std::string::npos);
    // Each section selection makes the value pending again.
    file.EndSection();
    ASSERT_TRUE(file.SelectFirstSection());
    EXPECT_TRUE(file.IsPasswordProtected());
  }
  // Two writes of one password store different salts.
  const std::string again = ProtWriteFile(folder + "/q.fbx", "s3cret pass");
  KFbxFieldFile a, b;
  a.SetArraysAllowed(true);
  b.SetArraysAllowed(true);
  ASSERT_TRUE(a.Open(path.c_str()));
  ASSERT_TRUE(b.Open(again.c_str()));
  EXPECT_NE(a.ReadStringField("NodeId"), b.ReadStringField("NodeId"));
  // Once per section; never an empty password.
  KFbxFieldFile file;
  // This file is not enciphered, so a password value does not depend on enciphering.
  ASSERT_TRUE(file.Create((folder + "/once.fbx").c_str(), nullptr, true, false, nullptr));
  // The refused empty password does not use up the section's one value: the next call still
  // succeeds, and only the one after it is refused.
  EXPECT_FALSE(file.WritePasswordValue(""));
  EXPECT_TRUE(file.WritePasswordValue("x"));
  EXPECT_FALSE(file.WritePasswordValue("x"));
  EXPECT_TRUE(file.Close());
}

}  // namespace
