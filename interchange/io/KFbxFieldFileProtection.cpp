// Password-protected FBX files: the enciphered layout of binary files (key
// block, enciphered rest) and the password value of a section.

#include "interchange/io/KFbxFieldFile.h"

#include "interchange/base/files/KFbxChainedStream.h"
#include "interchange/io/KFbxCryptStream.h"
#include "interchange/io/KFbxFieldFileImpl.h"
#include "interchange/io/KFbxTwofish.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/random.h>

namespace {

// The block size and the key's place in it are shared by StartEncipheredSection and
// DecipherLoadedFile; changing either makes files written before unreadable.
constexpr int kKeyBlockSize = 160;
constexpr int kKeyOffset = 38;
// The count is stored in the verifier text, so changing it affects new files while older ones are
// still checked with their own.
constexpr int kVerifierIterations = 100000;
// A file's own count is obeyed up to this, so that a hostile file cannot
// make an open take minutes.
constexpr long kMaxVerifierIterations = 2000000;
constexpr size_t kVerifierSaltSize = 16;
constexpr size_t kVerifierHashSize = 32;
const char kVerifierScheme[] = "pbkdf2-sha256";

// getrandom may be interrupted or return fewer bytes than asked, so the loop goes on until the
// area is full. Callers refuse to write when this fails.
bool FillRandomBytes(unsigned char* out, size_t size) {
  while (size > 0) {
    const ssize_t got = ::getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    size -= size_t(got);
  }
  return true;
}

std::string HexText(const unsigned char* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// Wants exactly two digits per byte, in either case: "a7" gives 10 * 16 + 7 = 167. After a failure
// out may be partly filled.
bool ParseHex(const std::string& text, unsigned char* out, size_t size) {
  if (text.size() != 2 * size) return false;
  for (size_t i = 0; i < size; ++i) {
    unsigned value = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = text[2 * i + size_t(k)];
      // 16 marks a character that is no hexadecimal digit.
      const unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                             : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                             : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                    : 16u;
      if (digit > 15) return false;
      value = value * 16 + digit;
    }
    out[i] = (unsigned char)value;
  }
  return true;
}

bool DerivePasswordHash(const char* password, const unsigned char* salt, long iterations,
                        unsigned char out[kVerifierHashSize]) {
  // The count is narrowed to int, which holds because both callers stay at or below
  // kMaxVerifierIterations.
  return PKCS5_PBKDF2_HMAC(password, int(std::strlen(password)), salt, int(kVerifierSaltSize), int(iterations),
                           EVP_sha256(), int(kVerifierHashSize), out) == 1;
}

// "pbkdf2-sha256$iterations$salt$hash", salt and hash in hexadecimal.
std::string MakePasswordVerifier(const char* password) {
  // The salt is drawn anew for each verifier, so the same password gives a different text in
  // another file.
  unsigned char salt[kVerifierSaltSize], hash[kVerifierHashSize];
  if (!FillRandomBytes(salt, sizeof salt) || !DerivePasswordHash(password, salt, kVerifierIterations, hash))
    return std::string();
  std::string text = std::string(kVerifierScheme) + "$" + std::to_string(kVerifierIterations) + "$" +
                     HexText(salt, sizeof salt) + "$" + HexText(hash, sizeof hash);
  OPENSSL_cleanse(hash, sizeof hash);
  return text;
}

bool PasswordMatchesVerifier(const char* password, const std::string& verifier) {
  const size_t a = verifier.find('$');
  // Once a '$' is missing, the "not found" value is handed on, so testing c covers the three of
  // them.
  const size_t b = a == std::string::npos ? a : verifier.find('$', a + 1);
  const size_t c = b == std::string::npos ? b : verifier.find('$', b + 1);
  if (c == std::string::npos || verifier.compare(0, a, kVerifierScheme) != 0) return false;
  const std::string count = verifier.substr(a + 1, b - a - 1);
  // Nine digits at most keep strtol from overflowing, and the digit test turns down signs and
  // blanks.
  if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos) return false;
  const long iterations = std::strtol(count.c_str(), nullptr, 10);
  unsigned char salt[kVerifierSaltSize], stored[kVerifierHashSize], hash[kVerifierHashSize];
  // The cheap checks come first, so the costly derivation runs only for a well-formed verifier
  // with an accepted count.
  if (iterations < 1 || iterations > kMaxVerifierIterations ||
      !ParseHex(verifier.substr(b + 1, c - b - 1), salt, sizeof salt) ||
      !ParseHex(verifier.substr(c + 1), stored, sizeof stored) || !DerivePasswordHash(password, salt, iterations, hash))
    return false;
  // CRYPTO_memcmp takes a time that does not depend on where the hashes differ.
  const bool same = CRYPTO_memcmp(hash, stored, sizeof hash) == 0;
  OPENSSL_cleanse(hash, sizeof hash);
  return same;
}

}  // namespace

void KFbxFieldFile::StartEncipheredSection() {
  KFbxFieldFileImpl& impl = *mImpl;
  // The top-level null record ends the header extension's list; nothing
  // written later may patch it.
  impl.nestingLevel = 0;
  WriteNullRecord();
  impl.nesting[0] = KFbxFieldNesting();
  unsigned char block[kKeyBlockSize];
  // The whole block is random. Reading uses just the key, which starts kKeyOffset bytes into it;
  // the rest is filler.
  if (!FillRandomBytes(block, sizeof block)) {
    RecordError(eFileNotCreated, (KString("Unable to create file ") + impl.openedPath + " (no random source)").Text());
    return;
  }
  // The key block must go out before the stream is switched, since reading needs it in plain form.
  PutBytes(block, sizeof block);
  CheckOutput();
  if (impl.status.GetLastErrorID() < 0) {
    // The cipher starts right behind the key block, the same place DecipherLoadedFile starts from.
    // Later output goes through impl.stream and so through the cipher.
    const int64_t start = impl.ownStream->Tell();
    impl.cryptStream = std::make_unique<KFbxCryptStream>(block + kKeyOffset, start, impl.ownStream.get(),
                                                         KFbxCryptStream::eEncipher, false);
    impl.stream = impl.cryptStream.get();
  }
  OPENSSL_cleanse(block, sizeof block);
}

bool KFbxFieldFile::DecipherLoadedFile(bool verify) {
  KFbxFieldFileImpl& impl = *mImpl;
  KFbxFileBytes& bytes = impl.readBytes;
  // The checksum covers the file as stored, so it has to be tested before the bytes are deciphered
  // in place. Running it over data and trailer together gives a fixed residue when nothing
  // changed.
  if (verify && KFbxCrcStream::Update(0xFFFFFFFFu, bytes.data(), bytes.size()) != KFbxCrcStream::kResidue) {
    RecordError(eCrcCheckFailed);
    return false;
  }
  // The key block follows the header extension, the file's first field, and
  // the null record after it.
  KFbxFieldScope top(bytes.data(), int64_t(bytes.size()), impl.readStart, int64_t(bytes.size()), true, impl.bigEndian);
  int64_t keyBlock = -1;
  if (!impl.sectionZero || !top.FindNamedBlock("FBXHeaderExtension", keyBlock)) keyBlock = -1;
  const int64_t start = keyBlock + kKeyBlockSize;
  // The loaded bytes may be a read-only mapping; MakeWritable has to succeed before the in-place
  // deciphering below.
  if (keyBlock < 0 || start > int64_t(bytes.size()) || !bytes.MakeWritable()) {
    RecordError(eFileCorrupted, "File is corrupted");
    return false;
  }
  KFbxTwofishKeyInstance key;
  KFbxTwofishCipherInstance cipher;
  KFbxTwofish::InitCipher(cipher);
  KFbxTwofish::SetKey(key, bytes.data() + keyBlock + kKeyOffset);
  // Whole blocks only: bytes after the last one (a checksum trailer) go.
  const size_t blocks = (bytes.size() - size_t(start)) / 16;
  unsigned char* at = bytes.data() + start;
  for (size_t i = 0; i < blocks; ++i, at += 16)
    KFbxTwofish::DecryptBlock(cipher, key, at, at);
  bytes.resize(size_t(start) + 16 * blocks);
  OPENSSL_cleanse(&key, sizeof key);
  impl.cipherStart = start;
  // Section 0 goes on after the key block.
  impl.sectionZero->SetStream(bytes.data(), int64_t(bytes.size()), start, int64_t(bytes.size()));
  if (!impl.sectionZero->ReadBlock()) {
    RecordError(eFileCorrupted, "File is corrupted");
    return false;
  }
  return true;
}

bool KFbxFieldFile::WritePasswordValue(const char* password) {
  KFbxFieldFileImpl& impl = *mImpl;
  // One password value per section: a second call is refused while the first is pending.
  if (!password || !*password || impl.passwordPending || !CanWrite()) return false;
  // SelectSection looks for a password value in binary files only, so a text file could not
  // enforce one.
  if (!impl.binary) {
    RecordError(eFileNotCreated, "Password protection needs a binary file");
    return false;
  }
  const std::string verifier = MakePasswordVerifier(password);
  if (verifier.empty()) {
    RecordError(eFileNotCreated, "Unable to protect the file (no random source)");
    return false;
  }
  // "NodeId" is the first name SelectSection looks for when it reads the section back.
  if (!WriteStringField("NodeId", verifier.c_str())) return false;
  impl.passwordValue = verifier;
  impl.passwordPending = true;
  return true;
}

// True when nothing is pending. A wrong password leaves the value pending, so the caller can ask
// again.
bool KFbxFieldFile::CheckPassword(const char* password) {
  KFbxFieldFileImpl& impl = *mImpl;
  if (!impl.passwordPending) return true;
  if (!password || !PasswordMatchesVerifier(password, impl.passwordValue)) return false;
  impl.passwordPending = false;
  return true;
}

// Tells whether a password is still wanted: it turns false once CheckPassword has succeeded.
bool KFbxFieldFile::IsPasswordProtected() const { return mImpl->passwordPending; }
