// The height of the chase view's eye in ride mode: it follows the sled's
// centre at the fixed height above it, smoothly, so that a landing or a dip
// does not jolt the view, and it never goes below the snow under it.
#pragma once

namespace snowsled {

// The eye stands this far above the sled's centre, as in the key-driven
// chase view.
constexpr double kChaseEyeHeight = 2.0;
// It never comes nearer the snow under it than this: the near plane is 0.1
// ahead and its corners lie within 0.07 of its middle, so the picture stays
// clear of snow rising at up to 45 degrees around the eye, with room.
constexpr double kChaseClearance = 0.5;
// After a jump in the centre's height the eye covers 63 % of the way in
// this time: quick enough to keep the sled in the picture, slow enough that
// a landing reads as a glide rather than a jolt.
constexpr double kChaseLag = 0.12;
// The eye counts as settled once it is this near its place.
constexpr double kChaseSettled = 1e-3;

class ChaseHeight {
  public:
    // At its place above `centreY` at once, or above the snow when that
    // lies higher (groundY NaN: no snow under the eye).
    void Snap(double centreY, double groundY);
    // `seconds` later, with the centre at `centreY` and the snow under the
    // eye at `groundY`: the eye moves towards its place, but never below
    // groundY + kChaseClearance.
    void Follow(double centreY, double groundY, double seconds);

    double EyeY() const { return eye_; }
    // Whether the eye has reached its place (or the snow holds it up).
    bool Settled() const { return settled_; }

  private:
    double eye_ = 0.0;
    bool settled_ = true;
};

}  // namespace snowsled
