// Menu texts of commands from the message table. A command's text holds its
// menu text on the first line, optionally followed by the shortcut after a
// separator (a tab, or the two characters backslash and t), then further
// lines (tips) after line feeds.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>

class CdnLabel {
public:
  virtual ~CdnLabel();

  // The label with its shortcut (GetLabelText with shortcut).
  static void GetLabel(CdnString& out, std::int32_t id);
  // The first line; with shortcut the "\t" separator becomes a real tab,
  // without it the line is cut at the separator. False for id -1 or an id
  // without text.
  static bool GetLabelText(std::int32_t id, CdnString& out, bool withShortcut);
  // The shortcut after the separator, up to the end of the line.
  static bool GetShortcutText(std::int32_t id, CdnString& out);
  // Position of the first line feed, -1 when none.
  static int FindLineEnd(const CdnString& text);
};
