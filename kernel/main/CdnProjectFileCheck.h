// Why a project file does not load, in a few words a user can act on.
#pragma once

#include "framework/CdnString.h"

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace kernel {

// The reason a project file cannot be loaded as far as the file itself
// tells: it cannot be read, is empty, is a photo or other data rather than a
// project, ends early, or its text is wrong at a line. Empty when the file
// reads as a project document (the failure then lies in its content).
CdnString DescribeProjectFileProblem(const CdnString& path);
// Reads a project file that reads as a project document into a database of
// its own, as opening it does but without its photos, 3D content or
// referenced files other than those on disk, and without a word to anyone
// (no question, download or notification): the reason its content does not
// load, empty when it loads whole. Nothing open is touched.
CdnString DescribeProjectContentProblem(const CdnString& path);
// The reason a load of the database failed in the document's content, for
// the user: "its content could not be read", with the loader's reason when
// it gave one.
CdnString DescribeLoadFailure(const CdnDatabase& database);

}  // namespace kernel
}  // namespace zp
