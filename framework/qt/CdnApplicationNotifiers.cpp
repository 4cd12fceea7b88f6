/*
 * Gives three notifier classes their defaulted destructors out of line, in one translation unit.
 */
#include "framework/qt/CdnApplicationNotifiers.h"

CdnMessagePromptNotifier::~CdnMessagePromptNotifier() = default;
CdnPromptOverwriteFileNotifier::~CdnPromptOverwriteFileNotifier() = default;
CdnShotNotFoundNotifier::~CdnShotNotFoundNotifier() = default;
