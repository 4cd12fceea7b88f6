// Filling of the framework's message table with the catalog's default texts.
#pragma once

namespace zp {
inline namespace catalog {

// Stores every catalog entry into CdnMessageServer::Instance(), in ascending
// id order. Each source text first goes through Qt's translation look-up with
// the context "defaultMessages", so an installed translator replaces it;
// without one the source text is stored. An entry already present is
// replaced. Cannot fail. Called once at start-up on the GUI thread, before
// any reader of the table exists (the table has no lock).
void LoadDefaultMessages();

}  // namespace catalog
}  // namespace zp
