// Whether a service can be reached now, asked before an operation that needs
// it so that the user is told at once, in place of a page that cannot load
// or a request that waits for its time-out. GUI thread only: asking may wait
// on the network (two seconds at most).
#pragma once

class QUrl;

namespace zp {
inline namespace webpanel {

class jsinterop;

// The machine reaches a network (or the service is on this machine) and the
// service's web site host accepts a connection within two seconds.
bool CjsServiceAnswers(jsinterop& bridge);

// The same for another service at address (its host and port, by default
// that of its scheme): a loopback host needs no network.
bool CjsHostAnswers(const QUrl& address);

}  // namespace webpanel
}  // namespace zp
