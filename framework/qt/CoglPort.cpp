#include "framework/qt/CoglPort.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {
std::mutex& CoglPortRegistryMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_map<const CoglPort*, std::uint64_t>& CoglPortRegistry() {
  static std::unordered_map<const CoglPort*, std::uint64_t> live;
  return live;
}
std::atomic<std::uint64_t> g_coglPortSerial{0};
}  // namespace

CoglPort::CoglPort() {
  const std::uint64_t serial = ++g_coglPortSerial;
  std::lock_guard<std::mutex> lock(CoglPortRegistryMutex());
  CoglPortRegistry()[this] = serial;
}

CoglPort::~CoglPort() {
  std::lock_guard<std::mutex> lock(CoglPortRegistryMutex());
  CoglPortRegistry().erase(this);
}

std::uint64_t CoglPort::LiveSerial(const CoglPort* port) {
  if (!port) return 0;
  std::lock_guard<std::mutex> lock(CoglPortRegistryMutex());
  const auto it = CoglPortRegistry().find(port);
  return it == CoglPortRegistry().end() ? 0 : it->second;
}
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
std::uint32_t CoglPort::CreateTextureFromImage(zp::CdnImage*, std::uint32_t, std::uint8_t, std::uint32_t) { return 0; }
void CoglPort::Reserved() {}
bool CoglPort::BindTextureFull(std::uint32_t, int, int, int) { return false; }
