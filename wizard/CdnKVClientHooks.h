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

}  // namespace wizard
}  // namespace zp
