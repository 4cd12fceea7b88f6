#pragma once
// Process-wide names of the cloud front end: database domains, job queues, the client
// version and the usage-tracking URL; and the digest identifier that names stored
// photos, file records and user, machine and project ids. Nothing here touches the
// network.
//
// The values are set on the GUI thread before any upload thread starts and only read
// afterwards; a lock keeps a concurrent first use sound all the same.

#include "framework/CdnString.h"

#include <cstddef>
#include <string>

namespace zp {
inline namespace storage {

namespace cloud {

// Sets the five domain names (base name + "-Prod"); calling it again gives the same values.
void ComputeCloudDomainNames();
// "Vexholm.labs.Projects-Prod" and so on; the argument is accepted and not used.
std::string GetProjectsDomainName(const CdnString& unused = CdnString());
std::string GetFilesDomainName(const CdnString& unused = CdnString());
std::string GetUsersDomainName(const CdnString& unused = CdnString());
std::string GetErrorMsgsDomainName(const CdnString& unused = CdnString());
// "Vexholm.labs.Progress-Prod." + id; an empty id means the client version.
std::string GetProgressDomainName(const CdnString& id = CdnString());

// The job queues, followed by the configuration suffix when withSuffix is set.
std::string GetCalibQueueName(bool withSuffix);
std::string GetExtractQueueName(bool withSuffix);
void SetCloudConfigSuffix(const std::string& suffix);
std::string GetCloudConfigSuffix();

void SetClientVersion(const CdnString& version);
CdnString GetClientVersion();

// The one-pixel image of the usage-tracking server (never requested by this client).
CdnString GetTrackingUrl();

// SHA-1 of count bytes at data, written with EncodeDigestId: 28 characters.
CdnString MakeDigestId(const void* data, std::size_t count);
// The 20 bytes at digest in the 64-character alphabet of Base64 with "P" and "1" in
// place of "+" and "/", ending in one "="; not reversible.
CdnString EncodeDigestId(const unsigned char* digest);

}  // namespace cloud

}  // namespace storage
}  // namespace zp
