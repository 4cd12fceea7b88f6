#pragma once
// The process-wide factory of storage-client connections: it sets up libcurl and
// libxml2 once and opens connections to the object store, the message queue and the
// key-value database.

#include "cloud/aws/ConnectionSettings.h"
#include "cloud/aws/ServiceConnections.h"
#include "cloud/aws/SmartObject.h"

#include <atomic>
#include <mutex>
#include <string>

namespace zp {
inline namespace storage {

namespace aws {

class AWSConnectionFactory {
public:
  // The one factory of the process (it lives until the process ends). Initialises
  // the libraries while they are not; throws AWSConnectionException with libcurl's
  // text when that fails.
  static AWSConnectionFactory* getInstance();

  // Each open operation throws AWSInitializationException once an initialisation
  // has failed, AWSAccessKeyIdMissingException for an empty key id and
  // AWSSecretAccessKeyMissingException for an empty secret. Hosts carry no scheme;
  // settings may redirect the connection to another endpoint.
  virtual CountedRef<S3Connection> openS3Connection(const std::string& accessKeyId, const std::string& secretAccessKey,
                                                    const std::string& host, const ProxySettings& proxy,
                                                    const ConnectionSettings& settings = {}) = 0;
  virtual CountedRef<SQSConnection> openSQSConnection(const std::string& accessKeyId,
                                                      const std::string& secretAccessKey, const std::string& host,
                                                      int port, bool secure, const ProxySettings& proxy,
                                                      const ConnectionSettings& settings = {}) = 0;
  // With the queue connection's default port and scheme.
  virtual CountedRef<SQSConnection> openSQSConnection(const std::string& accessKeyId,
                                                      const std::string& secretAccessKey, const std::string& host,
                                                      const ProxySettings& proxy,
                                                      const ConnectionSettings& settings = {}) = 0;
  virtual CountedRef<SDBConnection> openSDBConnection(const std::string& accessKeyId,
                                                      const std::string& secretAccessKey, const std::string& host,
                                                      const ProxySettings& proxy,
                                                      const ConnectionSettings& settings = {}) = 0;
  // Releases the libraries (unless their initialisation failed); only after every
  // connection and reply is gone.
  virtual void shutDown() = 0;
  virtual ~AWSConnectionFactory() = default;
  // "0.9.3".
  virtual std::string versionText() const = 0;
};

class AWSConnectionFactoryImpl : public AWSConnectionFactory {
public:
  using LibraryStep = void (*)();
  // The library set-up and release; replaceable so that a failing set-up can be shown.
  explicit AWSConnectionFactoryImpl(LibraryStep initializeLibraries = &initializeTransportLibrariesStep,
                                    LibraryStep releaseLibraries = &shutDownTransportLibrariesStep);
  ~AWSConnectionFactoryImpl() override;

  CountedRef<S3Connection> openS3Connection(const std::string& accessKeyId, const std::string& secretAccessKey,
                                            const std::string& host, const ProxySettings& proxy,
                                            const ConnectionSettings& settings = {}) override;
  CountedRef<SQSConnection> openSQSConnection(const std::string& accessKeyId, const std::string& secretAccessKey,
                                              const std::string& host, int port, bool secure,
                                              const ProxySettings& proxy,
                                              const ConnectionSettings& settings = {}) override;
  CountedRef<SQSConnection> openSQSConnection(const std::string& accessKeyId, const std::string& secretAccessKey,
                                              const std::string& host, const ProxySettings& proxy,
                                              const ConnectionSettings& settings = {}) override;
  CountedRef<SDBConnection> openSDBConnection(const std::string& accessKeyId, const std::string& secretAccessKey,
                                              const std::string& host, const ProxySettings& proxy,
                                              const ConnectionSettings& settings = {}) override;
  void shutDown() override;
  std::string versionText() const override;
  // Sets the libraries up; throws AWSConnectionException when libcurl cannot start.
  virtual void initialize();

  // What getInstance does on every call: initialise unless initialised. A failure is
  // remembered for the life of the object and thrown again as a copy.
  void ensureInitialized();
  bool isInitialized() const { return initialized.load(); }
  bool hasInitFailed() const { return initFailed.load(); }

  static void initializeTransportLibrariesStep();
  static void shutDownTransportLibrariesStep();

private:
  void checkCanOpen(const std::string& accessKeyId, const std::string& secretAccessKey) const;

  std::atomic<bool> initialized{false};
  std::atomic<bool> initFailed{false};
  std::string initError;  // written once, before initFailed is set
  std::mutex initMutex;
  LibraryStep initializeLibraries_;
  LibraryStep releaseLibraries_;
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
