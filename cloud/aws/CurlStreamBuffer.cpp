#include "cloud/aws/CurlStreamBuffer.h"

#include <cstdlib>
#include <cstring>

namespace zp {
inline namespace storage {

namespace aws::s3 {

CurlStreamBuffer::CurlStreamBuffer(CURL* easyHandle) : easy_(easyHandle) {
  multi_ = curl_multi_init();
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlStreamBuffer::onWrite);
  curl_multi_add_handle(multi_, easy_);
}

CurlStreamBuffer::~CurlStreamBuffer() {
  if (multi_) {
    curl_multi_remove_handle(multi_, easy_);
    curl_multi_cleanup(multi_);
  }
}

void CurlStreamBuffer::advancePut(std::size_t count) {
  // pbump takes an int; bodies may exceed 2 GiB.
  constexpr std::size_t kStep = 1u << 30;
  for (; count > kStep; count -= kStep)
    pbump(static_cast<int>(kStep));
  pbump(static_cast<int>(count));
}

CurlStreamBuffer::int_type CurlStreamBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const std::size_t used = static_cast<std::size_t>(pptr() - pbase());
  const std::size_t readOffset = static_cast<std::size_t>(gptr() - eback());
  const std::size_t grown = capacity_ == 0 ? 1024 : 2 * capacity_;
  // realloc can move large blocks by remapping pages instead of copying them.
  char* bigger = static_cast<char*>(std::realloc(buffer_.get(), grown));
  if (!bigger) return traits_type::eof();
  buffer_.release();
  buffer_.reset(bigger);
  capacity_ = grown;
  char* base = buffer_.get();
  setp(base, base + capacity_);
  advancePut(used);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  setg(base, base + readOffset, pptr());
  return c;
}

bool CurlStreamBuffer::append(const char* data, std::size_t length) {
  // sputn stores through overflow when the put area is full, growing the buffer.
  const std::streamsize stored = sputn(data, static_cast<std::streamsize>(length));
  setg(eback() ? eback() : pbase(), gptr() ? gptr() : pbase(), pptr());
  return static_cast<std::size_t>(stored) == length;
}

std::size_t CurlStreamBuffer::onWrite(char* data, std::size_t size, std::size_t count, void* self) {
  const std::size_t length = size * count;
  // A short count makes libcurl abort the transfer (out of memory).
  return static_cast<CurlStreamBuffer*>(self)->append(data, length) ? length : 0;
}

CURLcode CurlStreamBuffer::performTransfer() {
  for (;;) {
    int running = 0;
    CURLMcode mc;
    do {
      mc = curl_multi_perform(multi_, &running);
    } while (mc == CURLM_CALL_MULTI_PERFORM);
    if (mc != CURLM_OK) return CURLE_FAILED_INIT;
    int pending = 0;
    bool done = false;
    CURLcode result = CURLE_OK;
    while (CURLMsg* message = curl_multi_info_read(multi_, &pending)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        done = true;
        result = message->data.result;
      }
    }
    if (done) return result;
    // Waits on the transfer's sockets instead of spinning between passes.
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace aws::s3

}  // namespace storage
}  // namespace zp
