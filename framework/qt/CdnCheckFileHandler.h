// Check-file handlers: how the project loader resolves a referenced file
// that is not where the project says. The loader calls TryFile with one
// candidate after another and stops at the first true, calls AskUser last,
// and after a false AskUser reads the resolved path with GetPath. Asking
// publishes a CdnFileNotFoundNotifier, which the application base answers.
//
// A handler lives on the loader's stack for one reference. GUI thread only.
// Defined here whole: the project loader, below the Qt framework library,
// uses the handlers too.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnPath.h"
#include "framework/CdnString.h"
#include "framework/qt/CdnApplicationNotifiers.h"

#include <sys/stat.h>

#include <cstdint>

namespace zp {
inline namespace database {
class CdnElement;
}  // namespace database
}  // namespace zp

// A request of type 1000009 for a missing file, as the application base
// answers it: the path asked for becomes the file chosen, and found tells
// whether one was. CdnFileNotFoundNotifier and the requests of layers that
// cannot name it (the project loader's) carry their answer through it.
class CdnFileNotFoundAnswer {
public:
  virtual ~CdnFileNotFoundAnswer() = default;
  virtual CdnString& AnswerPath() = 0;
  virtual bool& AnswerFound() = 0;
};

class CdnCheckFileHandler {
public:
  // The database element the file belongs to (not owned, may be null).
  explicit CdnCheckFileHandler(zp::CdnElement* element) : m_element(element) {}
  CdnCheckFileHandler(const CdnCheckFileHandler&) = delete;
  CdnCheckFileHandler& operator=(const CdnCheckFileHandler&) = delete;
  virtual ~CdnCheckFileHandler() = default;

  // True when the file at the candidate path is usable.
  virtual bool TryFile(const CdnString& path) = 0;
  // Asks the user for the file; true when it is still missing afterwards.
  virtual bool AskUser(const CdnString& path) = 0;
  // The handler's current path.
  virtual CdnString GetPath() const { return m_path; }

  zp::CdnElement* GetElement() const { return m_element; }

protected:
  zp::CdnElement* m_element;
  CdnString m_path;
};

// The scene graph's file texture as the texture handler uses it; the scene
// graph (above the framework) implements it on its file textures.
class CdnFileTextureTarget {
public:
  virtual ~CdnFileTextureTarget() = default;
  // Sets the texture's file name; the image is read again on the next load.
  virtual void SetTextureFileName(const CdnString& path) = 0;
  // Loads the texture's image from its file name (on first use); false when
  // the file cannot be read as an image.
  virtual bool LoadTextureImage() = 0;
};

class CdnTextureCheckFileHandler : public CdnCheckFileHandler, public CdnPublisher {
public:
  // texture: the element seen as a file texture, null when it is not one.
  CdnTextureCheckFileHandler(zp::CdnElement* element, CdnFileTextureTarget* texture)
      : CdnCheckFileHandler(element), m_texture(texture) {}

  bool TryFile(const CdnString& path) override {
    if (!m_texture) return false;
    m_texture->SetTextureFileName(path);
    return m_texture->LoadTextureImage();
  }
  // A file the user chose that cannot be decoded is still missing, although
  // the handler's path becomes the chosen one.
  bool AskUser(const CdnString& path) override {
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

private:
  CdnFileTextureTarget* m_texture;
};

class CdnDNMLCheckFileHandler : public CdnCheckFileHandler, public CdnPublisher {
public:
  CdnDNMLCheckFileHandler(zp::CdnElement* element, const CdnString& path, std::int32_t first = 0,
                          std::int32_t second = 0)
      : CdnCheckFileHandler(element), m_first(first), m_second(second) {
    m_path = path;
  }

  // True when a file exists at the path (a folder of that name is none).
  bool TryFile(const CdnString& path) override {
    struct stat info {};
    return !path.IsEmpty() && ::stat(CdnFsPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }
  bool AskUser(const CdnString& path) override {
    if (path.IsEmpty()) return true;
    CdnFileNotFoundNotifier notifier(path);
    Publish(&notifier);
    if (!notifier.found) return true;
    m_path = notifier.path;
    return !TryFile(m_path);
  }

  // Kind set by the loader after construction (1, 2 or 3) and read by it.
  std::int32_t GetKind() const { return m_kind; }
  void SetKind(std::int32_t kind) { m_kind = kind; }
  std::int32_t GetFirst() const { return m_first; }
  std::int32_t GetSecond() const { return m_second; }

private:
  std::int32_t m_first;
  std::int32_t m_second;
  std::int32_t m_kind = 0;
};
