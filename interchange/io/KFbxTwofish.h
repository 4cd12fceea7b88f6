#pragma once
// KFbxTwofish: the Twofish block cipher (128-bit blocks; 128-bit keys with 16
// rounds here), with the key and cipher instances of the cipher's published
// reference interface. An instance is usable once it carries the signature
// "FISH"; the block operations refuse one without it.
//
// Keys are four 32-bit words: key bytes 4i to 4i + 3, least significant
// first. The key schedule keeps the key-dependent S-boxes folded with the MDS
// matrix as four tables of 256 words, so that one round costs eight lookups.

#include <cstdint>

struct KFbxTwofishKeyInstance {
  uint32_t signature = 0;
  int32_t keyLength = 128;
  int32_t rounds = 16;
  uint32_t key32[4] = {};
  // Input and output whitening (0 to 7) and the round keys (8 to 39).
  uint32_t subKeys[40] = {};
  uint32_t sBox[4][256] = {};
};

struct KFbxTwofishCipherInstance {
  int32_t mode = 1;  // KFbxTwofish::eModeECB
  uint32_t signature = 0;
};

class KFbxTwofish {
public:
  static constexpr uint32_t kSignature = 0x48534946u;  // "FISH"
  enum EMode { eModeECB = 1 };
  enum EResult { eOk = 1, eBadKeyInstance = -2, eBadCipherInstance = -3, eBadKeyLength = -4, eBadRounds = -5 };

  // Builds the key schedule from key32 (only 128-bit keys and 16 rounds);
  // sets the signature on success.
  static int MakeKeySchedule(KFbxTwofishKeyInstance& key);
  // keyLength 128, rounds 16, key32 from the 16 bytes, then the schedule.
  static int SetKey(KFbxTwofishKeyInstance& key, const uint8_t bytes[16]);
  static void InitCipher(KFbxTwofishCipherInstance& cipher);
  // One 16-byte block; in and out may be the same buffer.
  static int EncryptBlock(const KFbxTwofishCipherInstance& cipher, const KFbxTwofishKeyInstance& key,
                          const uint8_t in[16], uint8_t out[16]);
  static int DecryptBlock(const KFbxTwofishCipherInstance& cipher, const KFbxTwofishKeyInstance& key,
                          const uint8_t in[16], uint8_t out[16]);
};
