/*
 * Cuts the label and the shortcut out of a command's text from the message server. GetLabel goes
 * through GetLabelText, which calls GetShortcutText when the first line holds an escaped
 * separator.
 */
#include "framework/CdnLabel.h"

#include "framework/CdnMessageServer.h"

namespace {
const char16_t kEscapedTab[] = u"\\t";

bool LookupText(std::int32_t id, CdnString& text) {
  return id != -1 && CdnMessageServer::Instance().Lookup(id, text) && !text.IsEmpty();
}
}  // namespace

CdnLabel::~CdnLabel() = default;

int CdnLabel::FindLineEnd(const CdnString& text) { return text.Find(u"\n"); }

bool CdnLabel::GetShortcutText(std::int32_t id, CdnString& out) {
  CdnString text;
  if (!LookupText(id, text)) return false;
  int start = text.Find(kEscapedTab);
  if (start >= 0) {
    // Skips both characters of the separator: with four letters before it, it is found at 4 and
    // the shortcut starts at 6.
    start += 2;
  } else {
    start = text.Find(u"\t");
    if (start < 0) return false;
    start += 1;
  }
  const int end = text.Find(u"\n", start);
  out = text.Mid(start, end < 0 ? -1 : end - start);
  return true;
}

bool CdnLabel::GetLabelText(std::int32_t id, CdnString& out, bool withShortcut) {
  CdnString text;
  if (!LookupText(id, text)) return false;
  const int lineEnd = FindLineEnd(text);
  const CdnString line = lineEnd < 0 ? text : text.Left(lineEnd);
  out = line;
  const int escaped = line.Find(kEscapedTab);
  if (withShortcut) {
    CdnString shortcut;
    // A line with a real tab already has the wanted form and stays as it is.
    if (escaped >= 0 && GetShortcutText(id, shortcut)) out = line.Left(escaped) + u"\t" + shortcut;
  } else if (escaped >= 0) {
    out = line.Left(escaped);
  } else {
    const int tab = line.Find(u"\t");
    if (tab >= 0) out = line.Left(tab);
  }
  return true;
}

void CdnLabel::GetLabel(CdnString& out, std::int32_t id) {
  // Cleared first because GetLabelText leaves its output untouched when the lookup fails.
  out.Empty();
  GetLabelText(id, out, true);
}
