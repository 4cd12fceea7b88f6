#pragma once
// The user's documents folder and the label language of the installed
// product, which the option tree's preset files and labels use. This stands
// in for the per-user shell-folder and per-language install keys of other
// platforms: the documents folder is $XDG_DOCUMENTS_DIR, else $HOME/Documents
// (empty when neither is known), and no language pack is ever installed, so
// the language is English (0).

#include "interchange/base/strings/KString.h"

// Without a trailing separator; empty when unknown.
KString KFbxGetUserDocumentsFolder();
// The label language index (0 English ... 5 Simplified Chinese) of the
// product's installed language; 0 here.
int KFbxDetectInstalledLanguage(const char* productKey);
