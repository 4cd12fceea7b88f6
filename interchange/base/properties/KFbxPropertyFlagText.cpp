#include "interchange/base/properties/KFbxPropertyFlagText.h"

#include "interchange/base/properties/KFbxPropertyStore.h"

#include <cstring>

KString KFbxComposeFlagText(uint16_t flags) {
  KString text;
  if (flags & eKFbxKeyable) {
    text += 'A';
    if (flags & eKFbxCurveBound) text += '+';
  }
  if (flags & eKFbxCustomMade) text += 'U';
  if (flags & eKFbxConcealed) text += 'H';
  return text;
}

void KFbxApplyFlagText(KFbxPropertyStore* page, int id, const char* text) {
  if (!page) return;
  const char* letters = text ? text : "";
  const struct {
    char letter;
    uint32_t flag;
  } marks[] = {{'A', eKFbxKeyable}, {'U', eKFbxCustomMade}, {'+', eKFbxCurveBound}, {'H', eKFbxConcealed}};
  for (const auto& mark : marks) {
    const bool wanted = std::strchr(letters, mark.letter) != nullptr;
    const bool current = (page->GetFlags(id) & mark.flag) != 0;
    if (wanted != current) page->SetFlags(id, mark.flag, wanted);
  }
}
