#pragma once
// Name rewriting between the kit and stricter formats: escapes for the
// characters a format cannot hold ("FBXASC" and three decimal digits for a
// byte, "FBXCHR" and five upper-case hexadecimal digits for a UTF-16 unit),
// and the clash suffixes ("_ncl1_" numbering of duplicates, "_ncl2_" case
// masks) that a later pass removes again.

#include "interchange/base/strings/KString.h"

// Escapes every byte that is not an ASCII letter or digit nor one of the
// allowed characters; with the first-character rule the first byte must be
// a letter (or allowed). True when anything was escaped.
bool KFbxEncodeNameBytes(KString& name, bool firstCharacterRule, const KString& allowed);
// byteMode: KFbxEncodeNameBytes; otherwise the same rules over the UTF-16
// units of the UTF-8 name, with character escapes.
bool KFbxEncodeName(KString& name, bool firstCharacterRule, const KString& allowed, bool byteMode);
// Replaces the byte escapes (three decimal digits, 1-255) when the name holds
// any, else the character escapes (five hexadecimal digits, not 0); an escape
// without its digits stays as it is. Left to right, replacements are not
// scanned again. True when an escape was replaced.
bool KFbxDecodeName(KString& name);

// Appends "_ncl1_" and n.
bool KFbxAppendClashNumber(KString& name, int n);
// Cuts the name at its first "_ncl1_", or at a final "(digits)"; a case
// suffix ("_ncl2_...") after the cut is kept. False when there is none.
bool KFbxRemoveClashSuffix(KString& name);
// The name becomes reference + "_ncl2_" + "ul" mask + "lu" mask (each only
// when not 0) when the two differ only in letter case (bit i % 32 per
// differing position: upper-to-lower when the name's character is the
// lower-case form of the reference's). False for other lengths or texts.
bool KFbxEncodeCaseSuffix(KString& name, const KString& reference);
// Applies and removes a "_ncl2_" suffix: positions of the "ul" mask are
// lower-cased, of the "lu" mask upper-cased. False without one.
bool KFbxDecodeCaseSuffix(KString& name);
