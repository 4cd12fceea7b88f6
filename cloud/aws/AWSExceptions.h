#pragma once
// Failures shared by every service of the storage client. A handler of
// aws::AWSException handles every failure the client raises.

#include <exception>
#include <string>

namespace zp {
inline namespace storage {

namespace aws {

class AWSException : public std::exception {
public:
  const char* what() const noexcept override { return "AWSException"; }
};

// A transport failure (libcurl's error text) or a failed library initialisation.
class AWSConnectionException : public AWSException {
public:
  explicit AWSConnectionException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& getMessage() const { return message_; }

private:
  std::string message_;
};

// Raised by every open operation after the first initialisation failed; the saved
// message is kept but what() is a fixed sentence.
class AWSInitializationException : public AWSException {
public:
  explicit AWSInitializationException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override {
    return "The initialization of the client library failed during the first call of getInstance().";
  }
  const std::string& getMessage() const { return message_; }

private:
  std::string message_;
};

class AuthenticationException : public AWSException {
public:
  const char* what() const noexcept override { return "AuthenticationException"; }
};

class AWSAccessKeyIdMissingException : public AuthenticationException {
public:
  const char* what() const noexcept override { return "AWSAccessKeyIdMissingException"; }
};

class AWSSecretAccessKeyMissingException : public AuthenticationException {
public:
  const char* what() const noexcept override { return "AWSSecretAccessKeyMissingException"; }
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
