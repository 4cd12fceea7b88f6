// Flights and shot-to-shot moves of the active 3D view: the flight onto a
// camera, the bird's-eye overview, the snap onto the photo nearest to the
// line of sight, entering a photo's view and the arrow-key moves. GUI thread
// only.
#pragma once

class CdnToolEvent;

namespace zp {
inline namespace scenegraph {
class CsgCamera;
}  // namespace scenegraph
inline namespace tools {

// Starts the flight of the active 3D view to the target's pose on the view's
// timer 99 (10 ms); nothing without an active 3D view. The flight's target
// is left to the caller.
void StartFlightTo(const CsgCamera& target);
// The camera transition of the active 3D view: the flight above.
inline void StartCameraTransition(const CsgCamera& target) { StartFlightTo(target); }
// Flies the active tool view to an overview of the scene; false while the
// stitch display is on or without a view.
bool StartBirdsEyeView();
// Binds the photo nearest to the line of sight that shows the pivot, or
// returns the view onto its own photo.
void SnapToNearestShot(CdnToolEvent& event);
// Fits the target camera to the event's view: the view's zoom centred on the
// selection anchor when the target shows it, else the whole photo.
void PrepareShotViewForTarget(CdnToolEvent& event, CsgCamera& target);
// Binds the target to the event's view on its photo (optionally with the
// view camera's window), aimed at the selection anchor when it shows.
void EnterShotView(CdnToolEvent& event, CsgCamera& target, bool copyWindow);
// Arrow keys: the neighbouring photo in a shot view; forwards, backwards
// and turns in a free view.
void NavigateWithArrowKey(CdnToolEvent& event);

}  // namespace tools
}  // namespace zp
