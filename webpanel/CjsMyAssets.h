// The member's assets as the web panel's My corner lists them, asked of the
// community site by the bridge with its identity headers (the session never
// goes into an address). GUI thread only: the request blocks as the bridge's
// others do.
#pragma once

#include <QtCore/QString>

namespace zp {
inline namespace webpanel {

class jsinterop;

// The JSON text the page reads: the site's answer ({"ASSETS": [{"ASSET_ID",
// "ASSET_NAME", "STATUS"}, ...]}) when it gave the list, otherwise
// {"ERROR": reason} with the reason in the user's words (not signed in,
// offline, no answer, refused, an error status, an unreadable answer).
QString CjsListMyAssets(jsinterop& bridge);

}  // namespace webpanel
}  // namespace zp
