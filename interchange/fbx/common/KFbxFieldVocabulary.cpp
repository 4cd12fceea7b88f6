/*
 * Turns numeric modes and types into the words used for them in FBX fields. Each function holds a
 * fixed word list whose positions are the numeric values, and hands it to one shared lookup that
 * checks the range. Numbers outside a list yield a fallback word, except for curve types, which
 * yield null. The returned text is static, so callers must not free it.
 */
#include "interchange/fbx/common/KFbxFieldVocabulary.h"

namespace {

// N comes from the array itself, so the range check follows the list when a word is appended.
// Inserting or reordering words would change the meaning of existing values.
template <int N> const char* VocabularyWord(const char* const (&words)[N], int value, const char* other) {
  return value >= 0 && value < N ? words[value] : other;
}

}  // namespace

const char* KFbxMappingModeName(int mode) {
  static const char* const kWords[] = {
      "NoMappingInformation", "ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
  return VocabularyWord(kWords, mode, kWords[0]);
}

const char* KFbxReferenceModeName(int mode) {
  static const char* const kWords[] = {"Direct", "Index", "IndexToDirect"};
  return VocabularyWord(kWords, mode, kWords[0]);
}

const char* KFbxBlendModeName(int mode) {
  static const char* const kWords[] = {
      "Translucent", "Add",          "Modulate",   "Modulate2",   "Over",       "Normal",      "Dissolve",
      "Darken",      "Colorburn",    "Linearburn", "Darkercolor", "Lighten",    "Screen\t",    "Colordodge",
      "Lineardodge", "Lightercolor", "Softlight",  "Hardlight\t", "Vividlight", "Linearlight", "Pinlight",
      "Hardmix",     "Difference",   "Exclusion",  "Subtract",    "Divide",     "Hue",         "Saturation",
      "Color",       "Luminosity",   "MaxBlend"};
  // Stops the build when a word is dropped or added by accident; swapped words would still pass.
  static_assert(sizeof(kWords) / sizeof(kWords[0]) == 31);
  // The fallback is not the first word here: 0 gives "Translucent" and 30 "MaxBlend", but 31 or -1
  // gives "Normal".
  return VocabularyWord(kWords, mode, "Normal");
}

const char* KFbxCurveTypeName(int type) {
  static const char* const kWords[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"};
  // Type 4 gives "Linear" and 5 gives null, so callers must test the result before using it as
  // text.
  return VocabularyWord(kWords, type, nullptr);
}

const char* KFbxCullingName(int mode) {
  static const char* const kWords[] = {"CullingOff", "CullingOnCCW", "CullingOnCW"};
  return VocabularyWord(kWords, mode, kWords[0]);
}

const char* KFbxApertureFormatName(int format) {
  static const char* const kWords[] = {"Custom",
                                       "16mm Theatrical",
                                       "Super 16mm",
                                       "35mm Academy",
                                       "35mm TV Projection",
                                       "35mm Full Aperture",
                                       "35mm 1.85 Projection",
                                       "35mm Anamorphic",
                                       "70mm Projection",
                                       "VistaVision",
                                       "Dynavision",
                                       "Imax"};
  // Formats 0 to 11 have words; 12 or a negative value falls back to "Custom".
  return VocabularyWord(kWords, format, kWords[0]);
}
