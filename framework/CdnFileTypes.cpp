/*
 * Keeps one process-wide map from extensions to type codes, filled with the built-in rows on first
 * use. The public functions take the table's mutex before they touch the rows, while the helpers
 * that enter rows take no lock themselves. A later entry under the same key replaces the earlier
 * one.
 */
#include "framework/CdnFileTypes.h"

#include <mutex>

namespace {

struct Row {
  const char16_t* extension;
  CdnFileType code;
};

// Entered in this order.
constexpr Row kBuiltInRows[] = {
    {u"", CdnFourCC("???@")},      {u".", CdnFourCC("???@")},    {u".tif", CdnFourCC("TIFF")},
    {u".tiff", CdnFourCC("TIFF")}, {u".bmp", CdnFourCC(".BMP")}, {u".jpg", CdnFourCC("JPEG")},
    {u".jpeg", CdnFourCC("JPEG")}, {u".png", CdnFourCC("PNG ")}, {u".tga", CdnFourCC("TPIC")},
    {u".gif", CdnFourCC("GIFf")},  {u".sgi", CdnFourCC(".SGI")}, {u".dxf", CdnFourCC(".DXF")},
    {u".dwg", CdnFourCC(".DWG")},  {u".obj", CdnFourCC("WOBJ")}, {u".wrl", CdnFourCC("VRML")},
    {u".iff", CdnFourCC("ILBM")},  {u".qe", CdnFourCC("QE  ")},  {u".atl", CdnFourCC(".ATL")},
    {u".dns", CdnFourCC("WPXP")},  {u".wpx", CdnFourCC("WPXT")}, {u".lens", CdnFourCC("LENS")},
    {u".dnw", CdnFourCC("DNSW")},  {u".dni", CdnFourCC("DNIM")}, {u".dnml", CdnFourCC("DNML")},
    {u".dnio", CdnFourCC("DNIO")}, {u".cam", CdnFourCC("DNCA")}, {u".dnsq", CdnFourCC("WPXQ")},
    {u".dir", CdnFourCC("MV85")},  {u".w3d", CdnFourCC("VE3V")}, {u".ini", CdnFourCC("pref")},
    {u".txt", CdnFourCC("TEXT")},  {u".sit", CdnFourCC("SIT!")}, {u".psd", CdnFourCC("8BPS")},
    {u".mov", CdnFourCC("MooV")},
};

struct Table {
  Table();
  std::mutex mutex;
  std::map<CdnString, CdnFileType> rows;
};

// Needs the mutex held, except during construction of the table. "jpg" is stored under ".jpg",
// while "" stays empty and so keeps a row apart from ".".
void EnterRow(Table& table, const CdnString& extension, CdnFileType code) {
  CdnString key = extension;
  if (!key.IsEmpty() && key[0] != u'.') key = CdnString(u".") + key;
  table.rows[key] = code;
}

void EnterBuiltIns(Table& table) {
  for (const Row& row : kBuiltInRows)
    EnterRow(table, CdnString(row.extension), row.code);
}

// Runs within the initialization of the static in GetTable, where other threads wait, so it needs
// no lock.
Table::Table() { EnterBuiltIns(*this); }

Table& GetTable() {
  static Table table;
  return table;
}

}  // namespace

CdnFileType LookupFileType(const CdnString& extension) {
  Table& table = GetTable();
  std::lock_guard guard(table.mutex);
  // A scan, since the match ignores case; the first match in key order wins. No dot is added here,
  // so "jpg" does not find ".jpg".
  for (const auto& [key, code] : table.rows)
    if (key.EqualsNoCase(extension)) return code;
  return kFileTypeUndetermined;
}

void AddFileType(const CdnString& extension, CdnFileType code) {
  Table& table = GetTable();
  std::lock_guard guard(table.mutex);
  EnterRow(table, extension, code);
}

void BuildFileTypeTable() {
  Table& table = GetTable();
  std::lock_guard guard(table.mutex);
  // Overwrites built-in keys changed through AddFileType; rows under other keys stay.
  EnterBuiltIns(table);
}

std::map<CdnString, CdnFileType> GetFileTypeTable() {
  Table& table = GetTable();
  std::lock_guard guard(table.mutex);
  return table.rows;
}
