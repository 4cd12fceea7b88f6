// Notifications with which kernels and loaders ask the user something. The
// publisher builds one on its stack and publishes it; the application base
// (CdnApplication) answers by writing into it during the synchronous delivery.
// A notifier nobody answers keeps the answer its constructor set.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnNotificationTypes.h"
#include "framework/CdnString.h"

#include <cstdint>

// Shows a message and reads back the button pressed.
//   kind:    0 critical, 1 warning, 2 information, 3 question (No preselected),
//            4 information; any other kind shows nothing and answers 1.
//   buttons: 1 Ok+Cancel, 2 Yes+No, 3 Yes+No+Cancel, 4 Retry+Cancel,
//            5 Abort+Retry+Cancel, anything else Ok.
//   answer:  1 Ok, 2 Cancel, 3 Yes, 4 No, 5 Abort, 6 Retry, 7 Ignore.
class CdnMessagePromptNotifier : public CdnNotifier {
public:
  CdnMessagePromptNotifier() : CdnNotifier(kMessagePromptNotifierType, 0) {}
  explicit CdnMessagePromptNotifier(const CdnString& text, std::int32_t kind = 2, std::int32_t buttons = 0)
      : CdnNotifier(kMessagePromptNotifierType, 0), message(text), kind(kind), buttons(buttons) {}
  ~CdnMessagePromptNotifier() override;

  CdnString message;
  std::int32_t kind = 2;
  std::int32_t buttons = 0;
  std::int32_t answer = 0;
  std::int32_t reserved1 = -1;  // not read by the application base
  std::int32_t reserved2 = -1;
};

// Asks whether an existing file may be overwritten; answer true for Ok.
class CdnPromptOverwriteFileNotifier : public CdnNotifier {
public:
  explicit CdnPromptOverwriteFileNotifier(const CdnString& path = CdnString())
      : CdnNotifier(kPromptOverwriteFileNotifierType, 0), path(path) {}
  ~CdnPromptOverwriteFileNotifier() override;

  CdnString path;
  bool answer = false;
};

// A referenced file (texture, document of the scene) is missing. When found
// is set on return, path holds the file the user located.
class CdnFileNotFoundNotifier : public CdnNotifier {
public:
  explicit CdnFileNotFoundNotifier(const CdnString& path = CdnString())
      : CdnNotifier(kFileNotFoundNotifierType, 0), path(path) {}
  ~CdnFileNotFoundNotifier() override = default;

  CdnString path;
  bool found = false;
};

// A photo of the project is missing; answered like CdnFileNotFoundNotifier.
class CdnShotNotFoundNotifier : public CdnNotifier {
public:
  explicit CdnShotNotFoundNotifier(const CdnString& path = CdnString())
      : CdnNotifier(kShotNotFoundNotifierType, 0), path(path) {}
  ~CdnShotNotFoundNotifier() override;

  CdnString path;
  bool found = false;
  CdnString extra;  // not read by the application base
};
