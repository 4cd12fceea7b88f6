// Whether the service can be reached now, asked before an operation that
// needs it so that the user is told at once, in place of a page that cannot
// load or a request that waits for its time-out. GUI thread only: asking may
// wait on the network (two seconds at most).
#pragma once

namespace zp {
inline namespace webpanel {

class jsinterop;

// The machine reaches a network (or the service is on this machine) and the
// service's web site host accepts a connection within two seconds.
bool CjsServiceAnswers(jsinterop& bridge);

}  // namespace webpanel
}  // namespace zp
