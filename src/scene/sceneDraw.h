// Drawing the scene graph, in the GL library: the engine's scene header
// declares nothing that needs GL.
#pragma once

#include <vector>

#include "scene/sceneGraph.h"
#include "scene/viewCulling.h"

// Draws every slot from the drawn sled (slot 1) up to numNodes, each node's
// display list under its transformation; slot 0, the sled pose, is never
// drawn.
void Draw(SceneGraph& graph);
// One node's display list under the node's transformation.
void DrawModel(SceneGraph& graph, SceneGraph::SceneGraphNode* node);

// Draws what Draw draws, in the same order, but skips each node whose whole
// tree box lies outside the view. When terrainParts is not empty, the
// terrain is drawn part by part (the parts together are its display list),
// skipping the parts outside the view.
void DrawVisibleNodes(SceneGraph& graph, const ClipMatrix& clip,
                      const std::vector<PartList>& terrainParts);
