#include "cloud/aws/AWSConnectionFactory.h"

#include "cloud/aws/AWSExceptions.h"
#include "cloud/aws/TransportLibraries.h"

namespace zp {
inline namespace storage {

namespace aws {

AWSConnectionFactory* AWSConnectionFactory::getInstance() {
  static AWSConnectionFactoryImpl instance;
  instance.ensureInitialized();
  return &instance;
}

void AWSConnectionFactoryImpl::initializeTransportLibrariesStep() { initializeTransportLibraries(); }

void AWSConnectionFactoryImpl::shutDownTransportLibrariesStep() { shutDownTransportLibraries(); }

AWSConnectionFactoryImpl::AWSConnectionFactoryImpl(LibraryStep initializeLibraries, LibraryStep releaseLibraries)
    : initializeLibraries_(initializeLibraries), releaseLibraries_(releaseLibraries) {}

AWSConnectionFactoryImpl::~AWSConnectionFactoryImpl() {
  if (initialized && !initFailed) releaseLibraries_();
}

void AWSConnectionFactoryImpl::initialize() {
  initializeLibraries_();
  initialized = true;
}

void AWSConnectionFactoryImpl::ensureInitialized() {
  std::lock_guard<std::mutex> lock(initMutex);
  if (initialized) return;
  try {
    initialize();
  } catch (const AWSConnectionException& e) {
    if (!initFailed) initError = e.getMessage();
    initFailed = true;
    throw AWSConnectionException(e.getMessage());
  }
}

void AWSConnectionFactoryImpl::shutDown() {
  std::lock_guard<std::mutex> lock(initMutex);
  if (!initFailed) releaseLibraries_();
  initialized = false;
}

std::string AWSConnectionFactoryImpl::versionText() const { return "0.9.3"; }

void AWSConnectionFactoryImpl::checkCanOpen(const std::string& accessKeyId, const std::string& secretAccessKey) const {
  if (initFailed) throw AWSInitializationException(initError);
  if (accessKeyId.empty()) throw AWSAccessKeyIdMissingException();
  if (secretAccessKey.empty()) throw AWSSecretAccessKeyMissingException();
}

CountedRef<S3Connection> AWSConnectionFactoryImpl::openS3Connection(const std::string& accessKeyId,
                                                                    const std::string& secretAccessKey,
                                                                    const std::string& host, const ProxySettings& proxy,
                                                                    const ConnectionSettings& settings) {
  checkCanOpen(accessKeyId, secretAccessKey);
  return CountedRef<S3Connection>(new S3ConnectionImpl(accessKeyId, secretAccessKey, host, proxy, settings));
}

CountedRef<SQSConnection> AWSConnectionFactoryImpl::openSQSConnection(const std::string& accessKeyId,
                                                                      const std::string& secretAccessKey,
                                                                      const std::string& host, int port, bool secure,
                                                                      const ProxySettings& proxy,
                                                                      const ConnectionSettings& settings) {
  checkCanOpen(accessKeyId, secretAccessKey);
  return CountedRef<SQSConnection>(
      new SQSConnectionImpl(accessKeyId, secretAccessKey, host, port, secure, proxy, settings));
}

CountedRef<SQSConnection> AWSConnectionFactoryImpl::openSQSConnection(const std::string& accessKeyId,
                                                                      const std::string& secretAccessKey,
                                                                      const std::string& host,
                                                                      const ProxySettings& proxy,
                                                                      const ConnectionSettings& settings) {
  checkCanOpen(accessKeyId, secretAccessKey);
  return CountedRef<SQSConnection>(new SQSConnectionImpl(accessKeyId, secretAccessKey, host, proxy, settings));
}

CountedRef<SDBConnection> AWSConnectionFactoryImpl::openSDBConnection(const std::string& accessKeyId,
                                                                      const std::string& secretAccessKey,
                                                                      const std::string& host,
                                                                      const ProxySettings& proxy,
                                                                      const ConnectionSettings& settings) {
  checkCanOpen(accessKeyId, secretAccessKey);
  return CountedRef<SDBConnection>(new SDBConnectionImpl(accessKeyId, secretAccessKey, host, proxy, settings));
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
