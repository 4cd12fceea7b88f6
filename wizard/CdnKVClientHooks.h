// The seams the client's lower layers leave for the program: the
// preferences port of the application base, the image services of the
// framework's Qt layer, the message texts and the processing client's view of
// the editor, and the storage client's download progress (the wizard's bar).
// main installs them before the first window is built; the
// wizard's tests install the same.
#pragma once

namespace zp {
inline namespace wizard {

void InstallClientHooks();

// Once the editor window exists: its web panel's publish form offers the
// open project's name (its file's name without folder and extension).
void InstallCaptureNameSource();

}  // namespace wizard
}  // namespace zp
