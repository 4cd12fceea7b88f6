/*
 * Encrypts and decrypts single 16-byte blocks with Twofish. SetKey loads the key words and
 * MakeKeySchedule derives from them the 40 subkeys and the four lookup tables; the block
 * operations then only read the key, through TwofishG. The slow byte-wise path (TwofishH, the RS
 * and MDS products) runs during key setup alone, over permutation tables computed at compile time.
 * A key must pass through the schedule and a cipher through InitCipher before use, since
 * TwofishUsable checks both signatures.
 */
#include "interchange/io/KFbxTwofish.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// The 4-bit tables of the two fixed permutations q0 and q1.
constexpr uint8_t kTwofishQTables[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

// Rotates a 4-bit value right by one, so 0x1 becomes 0x8; the argument must be below 16.
constexpr uint8_t TwofishRor4(uint8_t x) { return uint8_t(((x >> 1) | (x << 3)) & 0xF); }

// Builds one entry of q0 or q1 by mixing the two nibbles and replacing them through the 4-bit
// tables, twice. For q0 and x = 0 the first lookups give 8 and E, mixing gives 6 and F, the second
// lookups give 9 and A, and the swapped halves make 0xA9.
constexpr uint8_t TwofishQ(int which, uint8_t x) {
  const auto& t = kTwofishQTables[which];
  uint8_t a = x >> 4, b = x & 0xF;
  uint8_t a1 = a ^ b, b1 = uint8_t((a ^ TwofishRor4(b) ^ (a << 3)) & 0xF);
  uint8_t a2 = t[0][a1], b2 = t[1][b1];
  uint8_t a3 = a2 ^ b2, b3 = uint8_t((a2 ^ TwofishRor4(b2) ^ (a2 << 3)) & 0xF);
  uint8_t a4 = t[2][a3], b4 = t[3][b3];
  return uint8_t((b4 << 4) | a4);
}

constexpr std::array<std::array<uint8_t, 256>, 2> MakeTwofishQ() {
  std::array<std::array<uint8_t, 256>, 2> q{};
  for (int which = 0; which < 2; ++which)
    for (int x = 0; x < 256; ++x)
      q[size_t(which)][size_t(x)] = TwofishQ(which, uint8_t(x));
  return q;
}

// Evaluated at compile time, so the lookups need no start-up step and no lock.
constexpr auto kTwofishQ = MakeTwofishQ();

// Multiplication in GF(2^8) modulo the given polynomial.
constexpr uint8_t TwofishGfMul(uint8_t a, uint8_t b, unsigned polynomial) {
  // Shift-and-add multiplication where addition is XOR. Whenever x reaches bit 8 the polynomial,
  // which has that bit too, brings it back under 256: 0x80 times 2 modulo 0x169 is 0x100 ^ 0x169 =
  // 0x69.
  unsigned result = 0, x = a;
  for (; b; b >>= 1) {
    if (b & 1) result ^= x;
    x <<= 1;
    if (x & 0x100) x ^= polynomial;
  }
  return uint8_t(result);
}

// The two matrices work in different fields, so these polynomials can't be exchanged. Both include
// bit 8, which the reduction in TwofishGfMul depends on.
constexpr unsigned kTwofishMdsPolynomial = 0x169;
constexpr unsigned kTwofishRsPolynomial = 0x14D;

constexpr uint8_t kTwofishMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};

constexpr uint8_t kTwofishRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                                      {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                                      {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                                      {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Column j of the MDS matrix times the byte y, as a little-endian word.
constexpr uint32_t TwofishMdsColumn(int j, uint8_t y) {
  // Row i fills bits 8i to 8i + 7, so XORing the words of all four columns yields the full matrix
  // product. Column 0 with y = 1 gives 0xEFEF5B01.
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i)
    word |= uint32_t(TwofishGfMul(kTwofishMds[i][j], y, kTwofishMdsPolynomial)) << (8 * i);
  return word;
}

inline uint8_t TwofishByte(uint32_t word, int index) { return uint8_t(word >> (8 * index)); }

// The S-box stage of h for a 128-bit key: byte j of x through the two key
// words l0 (outer) and l1 (inner).
inline uint8_t TwofishSBoxByte(int j, uint8_t x, uint32_t l0, uint32_t l1) {
  const auto& q0 = kTwofishQ[0];
  const auto& q1 = kTwofishQ[1];
  const uint8_t a = TwofishByte(l0, j), b = TwofishByte(l1, j);
  // Each byte position has its own order of q0 and q1. The inner key byte is mixed in after the
  // first permutation and the outer one after the second; swapping l0 and l1 gives a different
  // cipher.
  switch (j) {
    case 0: return q1[q0[q0[x] ^ b] ^ a];
    case 1: return q0[q0[q1[x] ^ b] ^ a];
    case 2: return q1[q1[q0[x] ^ b] ^ a];
    default: return q0[q1[q1[x] ^ b] ^ a];
  }
}

// Computes the whole h function without key tables. The schedule needs it because its subkeys use
// the key words themselves, whereas the tables are built from the S words.
uint32_t TwofishH(uint32_t x, uint32_t l0, uint32_t l1) {
  uint32_t z = 0;
  for (int j = 0; j < 4; ++j)
    z ^= TwofishMdsColumn(j, TwofishSBoxByte(j, TwofishByte(x, j), l0, l1));
  return z;
}

// One word of the S vector from eight key bytes through the RS matrix.
uint32_t TwofishRsWord(const uint8_t* bytes) {
  uint32_t word = 0;
  for (int r = 0; r < 4; ++r) {
    uint8_t s = 0;
    for (int c = 0; c < 8; ++c)
      s ^= TwofishGfMul(kTwofishRs[r][c], bytes[c], kTwofishRsPolynomial);
    word |= uint32_t(s) << (8 * r);
  }
  return word;
}

// Assembles the word byte by byte, so the result depends on neither the host's byte order nor the
// pointer's alignment.
inline uint32_t TwofishLoad(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void TwofishStore(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Equals TwofishH(x, s1, s0) for the S words of the key, with S-box and MDS work already folded
// into the tables.
inline uint32_t TwofishG(const KFbxTwofishKeyInstance& key, uint32_t x) {
  return key.sBox[0][x & 0xFF] ^ key.sBox[1][(x >> 8) & 0xFF] ^ key.sBox[2][(x >> 16) & 0xFF] ^ key.sBox[3][x >> 24];
}

// The key is checked first, so when both instances are unusable the caller sees eBadKeyInstance.
// On success error keeps its value.
bool TwofishUsable(const KFbxTwofishCipherInstance& cipher, const KFbxTwofishKeyInstance& key, int& error) {
  if (key.signature != KFbxTwofish::kSignature) {
    error = KFbxTwofish::eBadKeyInstance;
    return false;
  }
  if (cipher.signature != KFbxTwofish::kSignature || cipher.mode != KFbxTwofish::eModeECB) {
    error = KFbxTwofish::eBadCipherInstance;
    return false;
  }
  return true;
}

}  // namespace

int KFbxTwofish::MakeKeySchedule(KFbxTwofishKeyInstance& key) {
  if (key.keyLength != 128) return eBadKeyLength;
  if (key.rounds != 16) return eBadRounds;
  // The RS product works on key bytes, so the words go back to the byte order SetKey read them in.
  uint8_t bytes[16];
  for (int i = 0; i < 4; ++i)
    TwofishStore(bytes + 4 * i, key.key32[i]);
  const uint32_t even[2] = {key.key32[0], key.key32[2]};
  const uint32_t odd[2] = {key.key32[1], key.key32[3]};
  // S = (S1, S0): S1 is the outer key word of the S-boxes.
  const uint32_t s0 = TwofishRsWord(bytes), s1 = TwofishRsWord(bytes + 8);
  // Multiplying by rho repeats a small number in all four bytes: 6 becomes 0x06060606. The largest
  // factor is 39, so no byte carries into the next.
  constexpr uint32_t rho = 0x01010101u;
  // Each pass makes two of the 40 subkeys, a from the even key words and b from the odd ones. The
  // sums wrap modulo 2^32 by design, which is why the types are unsigned.
  for (uint32_t i = 0; i < 20; ++i) {
    const uint32_t a = TwofishH(2 * i * rho, even[0], even[1]);
    const uint32_t b = std::rotl(TwofishH((2 * i + 1) * rho, odd[0], odd[1]), 8);
    key.subKeys[2 * i] = a + b;
    key.subKeys[2 * i + 1] = std::rotl(a + 2 * b, 9);
  }
  for (int j = 0; j < 4; ++j)
    for (int x = 0; x < 256; ++x)
      key.sBox[j][x] = TwofishMdsColumn(j, TwofishSBoxByte(j, uint8_t(x), s1, s0));
  // Set last, so a fresh key gains the signature only once its subkeys and tables are complete.
  key.signature = kSignature;
  return eOk;
}

int KFbxTwofish::SetKey(KFbxTwofishKeyInstance& key, const uint8_t bytes[16]) {
  // The reset restores length 128 and 16 rounds whatever the instance held before, so the schedule
  // accepts the key.
  key = KFbxTwofishKeyInstance();
  for (int i = 0; i < 4; ++i)
    key.key32[i] = TwofishLoad(bytes + 4 * i);
  return MakeKeySchedule(key);
}

// ECB is the one mode TwofishUsable accepts; blocks are handled independently and the instance
// carries nothing from one to the next.
void KFbxTwofish::InitCipher(KFbxTwofishCipherInstance& cipher) {
  cipher.mode = eModeECB;
  cipher.signature = kSignature;
}

// Success is 1 and errors are negative, so compare the result with eOk instead of testing it as a
// truth value. An error leaves out untouched.
int KFbxTwofish::EncryptBlock(const KFbxTwofishCipherInstance& cipher, const KFbxTwofishKeyInstance& key,
                              const uint8_t in[16], uint8_t out[16]) {
  int error = eOk;
  if (!TwofishUsable(cipher, key, error)) return error;
  const uint32_t* k = key.subKeys;
  uint32_t r0 = TwofishLoad(in) ^ k[0], r1 = TwofishLoad(in + 4) ^ k[1];
  uint32_t r2 = TwofishLoad(in + 8) ^ k[2], r3 = TwofishLoad(in + 12) ^ k[3];
  // One pass does two rounds with the halves trading roles, which saves swapping them. It uses
  // four round keys: 8 to 11 in the first pass, 36 to 39 in the last.
  for (int round = 0; round < 16; round += 2) {
    uint32_t t0 = TwofishG(key, r0), t1 = TwofishG(key, std::rotl(r1, 8));
    // r2 is rotated after the XOR, r3 before it. DecryptBlock mirrors this exactly, so a change
    // here needs its counterpart there.
    r2 = std::rotr(r2 ^ (t0 + t1 + k[2 * round + 8]), 1);
    r3 = std::rotl(r3, 1) ^ (t0 + 2 * t1 + k[2 * round + 9]);
    t0 = TwofishG(key, r2);
    t1 = TwofishG(key, std::rotl(r3, 8));
    r0 = std::rotr(r0 ^ (t0 + t1 + k[2 * round + 10]), 1);
    r1 = std::rotl(r1, 1) ^ (t0 + 2 * t1 + k[2 * round + 11]);
  }
  // The halves are stored crosswise because the cipher undoes the last swap; decryption loads them
  // in the same crossed order.
  TwofishStore(out, r2 ^ k[4]);
  TwofishStore(out + 4, r3 ^ k[5]);
  TwofishStore(out + 8, r0 ^ k[6]);
  TwofishStore(out + 12, r1 ^ k[7]);
  return eOk;
}

int KFbxTwofish::DecryptBlock(const KFbxTwofishCipherInstance& cipher, const KFbxTwofishKeyInstance& key,
                              const uint8_t in[16], uint8_t out[16]) {
  int error = eOk;
  if (!TwofishUsable(cipher, key, error)) return error;
  const uint32_t* k = key.subKeys;
  uint32_t r2 = TwofishLoad(in) ^ k[4], r3 = TwofishLoad(in + 4) ^ k[5];
  uint32_t r0 = TwofishLoad(in + 8) ^ k[6], r1 = TwofishLoad(in + 12) ^ k[7];
  // Runs the passes backwards and undoes the second round of each pair first. That round left r2
  // and r3 alone, so TwofishG yields the same t0 and t1 as in encryption and the XOR cancels.
  for (int round = 14; round >= 0; round -= 2) {
    uint32_t t0 = TwofishG(key, r2), t1 = TwofishG(key, std::rotl(r3, 8));
    r0 = std::rotl(r0, 1) ^ (t0 + t1 + k[2 * round + 10]);
    r1 = std::rotr(r1 ^ (t0 + 2 * t1 + k[2 * round + 11]), 1);
    t0 = TwofishG(key, r0);
    t1 = TwofishG(key, std::rotl(r1, 8));
    r2 = std::rotl(r2, 1) ^ (t0 + t1 + k[2 * round + 8]);
    r3 = std::rotr(r3 ^ (t0 + 2 * t1 + k[2 * round + 9]), 1);
  }
  TwofishStore(out, r0 ^ k[0]);
  TwofishStore(out + 4, r1 ^ k[1]);
  TwofishStore(out + 8, r2 ^ k[2]);
  TwofishStore(out + 12, r3 ^ k[3]);
  return eOk;
}
