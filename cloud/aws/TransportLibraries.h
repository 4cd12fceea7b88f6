#pragma once
// One-time set-up of libcurl and libxml2 for the storage client. Call it on the main
// thread before any connection exists (the connection factory does); later calls do
// nothing. Throws AWSConnectionException with libcurl's text when libcurl cannot start.

namespace zp {
inline namespace storage {

namespace aws {

void initializeTransportLibraries();

// Releases both libraries; only after every connection and reply is gone.
void shutDownTransportLibraries();

}  // namespace aws

}  // namespace storage
}  // namespace zp
