#pragma once
// Collects one response body through libcurl's multi interface and lets it be read
// back as a standard input stream.

#include <curl/curl.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <streambuf>

namespace zp {
inline namespace storage {

namespace aws::s3 {

class CurlStreamBuffer : public std::streambuf {
public:
  // Takes over the write function and write data of the (borrowed) easy handle and
  // registers it with a multi handle of its own until destruction.
  explicit CurlStreamBuffer(CURL* easyHandle);
  ~CurlStreamBuffer() override;
  CurlStreamBuffer(const CurlStreamBuffer&) = delete;
  CurlStreamBuffer& operator=(const CurlStreamBuffer&) = delete;

  // Runs the transfer to its end and gives libcurl's result code.
  virtual CURLcode performTransfer();

  std::size_t capacity() const { return capacity_; }
  std::size_t bytesReceived() const { return static_cast<std::size_t>(pptr() - pbase()); }

protected:
  int_type overflow(int_type c) override;

private:
  static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
  bool append(const char* data, std::size_t length);
  void advancePut(std::size_t count);

  struct Free {
    void operator()(char* block) const { std::free(block); }
  };
  std::unique_ptr<char, Free> buffer_;
  std::size_t capacity_ = 0;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
};

}  // namespace aws::s3

}  // namespace storage
}  // namespace zp
