// Whether the drawn sled touches scenery, asked of the collision pass.
#pragma once

class SceneGraph;

// Runs the collision pass over everything moved since the last one and
// answers whether it found a pair that holds the drawn sled; frees the
// report it gets. The pass tests only what moved, so a drawn sled that did
// not move since the last pass is not found touching.
bool PassFindsSledTouching(SceneGraph& graph);
