#include "framework/qt/CdnCheckFileHandler.h"

#include "framework/CdnFileSpec.h"
#include "framework/CdnFileTypes.h"
#include "framework/qt/CdnApplicationNotifiers.h"

CdnCheckFileHandler::~CdnCheckFileHandler() = default;
CdnString CdnCheckFileHandler::GetPath() const { return m_path; }

CdnFileTextureTarget::~CdnFileTextureTarget() = default;

CdnTextureCheckFileHandler::CdnTextureCheckFileHandler(zp::CdnElement* element, CdnFileTextureTarget* texture)
    : CdnCheckFileHandler(element), m_texture(texture) {}

CdnTextureCheckFileHandler::~CdnTextureCheckFileHandler() = default;

bool CdnTextureCheckFileHandler::TryFile(const CdnString& path) {
  if (!m_texture) return false;
  m_texture->SetTextureFileName(path);
  return m_texture->LoadTextureImage();
}

bool CdnTextureCheckFileHandler::AskUser(const CdnString& path) {
  if (path.IsEmpty()) return true;
  CdnFileNotFoundNotifier notifier(path);
  Publish(&notifier);
  if (!notifier.found) return true;
  bool loaded = false;
  if (m_texture) {
    m_texture->SetTextureFileName(notifier.path);
    loaded = m_texture->LoadTextureImage();
  }
  m_path = notifier.path;
  return !loaded;
}

CdnDNMLCheckFileHandler::CdnDNMLCheckFileHandler(zp::CdnElement* element, const CdnString& path, std::int32_t first,
                                                 std::int32_t second)
    : CdnCheckFileHandler(element), m_first(first), m_second(second) {
  m_path = path;
}

CdnDNMLCheckFileHandler::~CdnDNMLCheckFileHandler() = default;

bool CdnDNMLCheckFileHandler::TryFile(const CdnString& path) {
  return CdnFileSpec(path, kFileTypeUndetermined, kFileTypeUndetermined, false).Exists();
}

bool CdnDNMLCheckFileHandler::AskUser(const CdnString& path) {
  if (path.IsEmpty()) return true;
  CdnFileNotFoundNotifier notifier(path);
  Publish(&notifier);
  if (!notifier.found) return true;
  m_path = notifier.path;
  return !TryFile(m_path);
}
