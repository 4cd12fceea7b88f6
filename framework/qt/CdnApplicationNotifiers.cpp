#include "framework/qt/CdnApplicationNotifiers.h"

CdnMessagePromptNotifier::~CdnMessagePromptNotifier() = default;
CdnPromptOverwriteFileNotifier::~CdnPromptOverwriteFileNotifier() = default;
CdnFileNotFoundNotifier::~CdnFileNotFoundNotifier() = default;
CdnShotNotFoundNotifier::~CdnShotNotFoundNotifier() = default;
