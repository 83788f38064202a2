// Whether the drawn sled touches scenery, asked of the collision pass.
#pragma once

class SceneGraph;

// Runs the collision pass over everything moved since the last one and
// answers whether it found a pair that holds the drawn sled; frees the
// report it gets. The pass tests only what moved, so a drawn sled that did
// not move since the last pass is not found touching.
bool PassFindsSledTouching(SceneGraph& graph);

namespace snowsled {

// The pass's test of the drawn sled alone, wherever it stands, without the
// pass's "Collision!": the slot of the scenery model it touches (the
// remembered partner tried first, as the pass does), or -1. Clears the drawn
// sled's moved mark, as a pass would. A riding sled moves alone, and its
// ride says what a touch means.
int SceneryTouchingSled(SceneGraph& graph);

}  // namespace snowsled
