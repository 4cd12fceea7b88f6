#include "framework/qt/CoglPort.h"

CoglPort::~CoglPort() = default;
void CoglPort::DrawTextRecord(const CoglTextRecord&) {}
void CoglPort::DrawTextRecord3D(const CoglTextRecord&) {}
void CoglPort::DrawTextAt(int, int, const CdnString&) {}
void CoglPort::DrawTextAt3D(double, double, double, const CdnString&, int, int) {}
void CoglPort::SetDrawColour(const double*) {}
void CoglPort::SetDrawColourBytes(const std::uint8_t*) {}
bool CoglPort::IsTexture(std::uint32_t) { return false; }
std::uint32_t CoglPort::CreateTextureFromFile(const CdnString&, std::uint32_t, std::uint8_t, std::uint32_t) {
  return 0;
}
bool CoglPort::BindTexture(std::uint32_t, std::uint32_t, int, int, int) { return false; }
CdnTextureEntry* CoglPort::FindTexture(std::uint32_t) { return nullptr; }
bool CoglPort::ReleaseTexture(std::uint32_t) { return false; }
std::uint32_t CoglPort::CreateTextureFromImage(CdnImage*, std::uint32_t, std::uint8_t, std::uint32_t) { return 0; }
void CoglPort::Reserved() {}
bool CoglPort::BindTextureFull(std::uint32_t, int, int, int) { return false; }
