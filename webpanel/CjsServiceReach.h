// Whether a service can be reached now, asked before an operation that needs
// it so that the user is told at once, in place of a page that cannot load
// or a request that waits for its time-out. GUI thread only: asking takes two
// seconds at most, during which the caller's event loop keeps running.
#pragma once

#include "preferences/CdnPreferences.h"

#include <QtCore/QtGlobal>

#include <functional>
#include <string>
#include <vector>

class QString;
class QUrl;

namespace zp {
inline namespace webpanel {

class jsinterop;

// The machine reaches a network (or the service is on this machine) and the
// service's web site can be reached within two seconds the way the bridge's
// requests go (CjsServiceReachableWithin, whose proxy's failure goes to why).
bool CjsServiceAnswers(jsinterop& bridge, QString* why = nullptr);

// Whether the service at address can be reached now the way the bridge's
// requests go, within ms (the caller's event loop keeps running): without a
// proxy server set, its host accepts a connection; with one, the proxy's host
// accepts a connection and the service's web site answers a request sent
// through it (jsinterop::ServiceAnswersThroughProxy) in the time left. False
// with the proxy's failure in why (CjsProxyFailureText's words, or the
// request's failure through it; "" without a proxy).
bool CjsServiceReachableWithin(jsinterop& bridge, const QUrl& address, int ms, QString* why = nullptr);

// The same for another service at address (its host and port, by default
// that of its scheme): a loopback host needs no network.
bool CjsHostAnswers(const QUrl& address);

// Whether the service of the bridge at address (its tavelore API, say) can be
// reached now as CjsServiceAnswers asks it: the network (none needed for a
// host on this machine) and CjsServiceReachableWithin in two seconds, the
// proxy's failure in why.
bool CjsServiceAnswersAt(jsinterop& bridge, const QUrl& address, QString* why = nullptr);

// Whether another service's host at address (its port, by default that of
// its scheme) can be reached now, within ms, the way the client's own
// connections go (the proxy of preferences, CjsApplicationProxyFor): without
// a proxy server set, as CjsHostAnswers; with one, the proxy's host accepts
// a connection and opens a tunnel through it to address's host in the time
// left (its login given when it asks). False with the proxy's failure in
// why (CjsProxyFailureText's words, or that the proxy could not reach the
// host; "" without a proxy).
bool CjsHostReachableWithin(const CdnPreferences& preferences, const QUrl& address, int ms, QString* why = nullptr);

// Whether host (a name or a literal address) accepts a TCP connection on
// port within ms milliseconds, the name's lookup included. The lookup and
// the connection attempts (each address in turn) run in a thread of the
// check's own that uses nothing of Qt's; the calling thread runs its event
// loop meanwhile (when it has one), so a resolver that does not answer
// holds no window. When the time is up the check answers false and leaves
// that thread to end by itself: its late answer is dropped, and a program
// that ends meanwhile waits for nothing.
bool CjsHostAcceptsWithin(const QString& host, quint16 port, int ms);

// How a host answered a connection in CjsHostAcceptsWithin's time.
enum class CjsHostReach {
  accepted,
  notFound,  // its name has no address
  refused,   // every address refused the connection or failed at once
  timedOut   // no answer within the time
};
// CjsHostAcceptsWithin, saying how the host failed.
CjsHostReach CjsHostReachWithin(const QString& host, quint16 port, int ms);

// The name lookup of CjsHostAcceptsWithin: the numeric addresses of a host
// name, in the order to try them. Runs in the check's thread, possibly after
// the check gave up and after the program's end began: it must use nothing
// that ends with the program.
using CjsNameResolver = std::function<std::vector<std::string>(const std::string& host)>;
// Replaces the lookup for the checks started from now on (null: the system
// resolver, getaddrinfo); a check keeps the one it started with.
void CjsSetNameResolver(CjsNameResolver resolver);

}  // namespace webpanel
}  // namespace zp
